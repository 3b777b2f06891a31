#pragma once
// The catalogue window: for now only its life cycle (the session ends when it closes).
#include "platform/Forms.h"

class FrmMainData : public QvForm {
    Q_OBJECT
public:
    FrmMainData();
    void Form_Unload(bool& Cancel) override;
};
