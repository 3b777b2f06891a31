#include "search/FrmSearch.h"

#include <QVBoxLayout>

FrmSearch::FrmSearch() {
    setObjectName("FrmSearch");
    auto* lay = new QVBoxLayout(this);
    const auto box = [&](const char* name) {
        auto* t = new QLineEdit(this);
        t->setObjectName(name);
        lay->addWidget(t);
        return t;
    };
    TxtDateStart = box("TxtDateStart");
    TxtDateEnd = box("TxtDateEnd");
    TxtCatStart = box("TxtCatStart");
    TxtCatEnd = box("TxtCatEnd");
}
