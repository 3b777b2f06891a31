#include "entry/FrmNew.h"

FrmNew::FrmNew() {
    setObjectName("FrmNew");
    TxtNoSiri = new QLineEdit(this);
    TxtNoSiri->setObjectName("TxtNoSiri");
    CmbType = new QLineEdit(this);
    CmbType->setObjectName("CmbType");
    CmbType->setReadOnly(true);
}
