#pragma once
// Stands in for the report preview: each report shown is recorded with its detail bindings and
// the rows it would print (all of them, read from its reader when it has one), and an optional
// action runs while it is "shown". No test waits on a preview window.
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

#include "platform/Report.h"

class TestReport final : public Report::Provider {
public:
    struct Shown {
        QString name;
        QMap<QString, QString> fields;   // each text box of "Section1": its DataField
        int count = 0;                   // rows the report has
        Db::Rows rows;                   // what it would print, in order
    };
    QList<Shown> shown;
    // Runs while the report is shown, after it was recorded.
    std::function<void(Report::DataReport&)> whileShown;

    TestReport();
    ~TestReport() override;
    void show(Report::DataReport& r) override;
};
