#pragma once
// The user administration window, "Systems User". For now only the window itself, so that its openers can show it.
#include "platform/Forms.h"

class FrmLoginSetup : public QvForm {
    Q_OBJECT
public:
    FrmLoginSetup();
};
