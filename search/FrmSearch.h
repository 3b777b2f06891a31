#pragma once
#include <QLineEdit>

#include "platform/Forms.h"

class FrmSearch : public QvForm {
    Q_OBJECT
public:
    QLineEdit* TxtDateStart = nullptr;
    QLineEdit* TxtDateEnd = nullptr;
    QLineEdit* TxtCatStart = nullptr;
    QLineEdit* TxtCatEnd = nullptr;

    FrmSearch();
};
