#pragma once
// The document entry window. For now only the boxes the catalogue window and the duplicate
// check reach into.
#include <QLineEdit>

#include "platform/Forms.h"

class FrmNew : public QvForm {
    Q_OBJECT
public:
    QLineEdit* TxtNoSiri = nullptr;   // serial number
    QLineEdit* CmbType = nullptr;     // category path, written by the catalogue window
    FrmNew();
};
