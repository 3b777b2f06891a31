#pragma once
// The media search window, "Search Media". For now only the window itself, so that its openers can show it.
#include "platform/Forms.h"

class FrmSearchMedia : public QvForm {
    Q_OBJECT
public:
    FrmSearchMedia();
};
