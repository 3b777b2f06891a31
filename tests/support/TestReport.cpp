#include "TestReport.h"

TestReport::TestReport() { Report::setProvider(this); }
TestReport::~TestReport() { Report::setProvider(nullptr); }

void TestReport::show(Report::DataReport& r) {
    Shown s;
    s.name = r.name;
    if (Report::Section* detail = r.Sections(QStringLiteral("Section1")))
        for (const auto& c : detail->controls)
            if (c->isTextBox) s.fields.insert(c->Name, c->DataField);
    if (r.Reader) {
        s.count = r.Reader->count();
        s.rows = r.Reader->rows(0, s.count);
    } else {
        s.rows = r.DataSource;
        s.count = int(s.rows.size());
    }
    shown << s;
    if (whileShown) whileShown(r);
}
