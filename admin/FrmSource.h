#pragma once
// The document-type window, "Documents Source". For now only the window itself, so that its
// openers can show it; the type maintenance comes with it later.
#include "platform/Forms.h"

class FrmSource : public QvForm {
    Q_OBJECT
public:
    FrmSource();
};
