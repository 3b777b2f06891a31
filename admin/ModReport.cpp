// Stand-ins until the report engine and its layouts are built: the entry points exist, the log
// layouts carry their detail text boxes by name, and nothing is drawn.
#include "admin/ModReport.h"

namespace ModReport {

void ReportDocSummary() {}
void ReportFileSummary(const QString&) {}

namespace {
std::unique_ptr<Report::DataReport> makeLog(const QString& name, const QStringList& boxes) {
    auto r = std::make_unique<Report::DataReport>(name);
    for (const char* s : {"Section4", "Section2", "Section1", "Section3", "Section5"}) r->addSection(s);
    for (const QString& b : boxes) r->Sections("Section1")->add(b, true);
    return r;
}
}  // namespace

Report::DataReport& Log_Report() {
    static const auto r = makeLog("Log_Report", {"txtUserId", "txtName", "txtUserType", "txtLogInDate",
                                                         "txtLogInTime", "txtLogOutDate", "txtLogOutTime", "txtWks"});
    return *r;
}

Report::DataReport& Log_Err_Rep() {
    static const auto r = makeLog("Log_Err_Rep", {"txtDate", "txtTime", "txtErrNo", "txtErrDesc", "txtSubName", "txtTerminal"});
    return *r;
}

}  // namespace ModReport
