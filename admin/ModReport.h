#pragma once
// The printed reports: the media summaries of the archive and of one document, and the two log
// report objects the catalogue window binds and shows.
#include <QString>

#include "platform/report/Report.h"

namespace ModReport {

// "Media Summary": every document's media, grouped by document (moderator rights).
void ReportDocSummary();
// "Printed List": the media of the document whose serial is given, under a header of the
// catalogue window's document boxes.
void ReportFileSummary(const QString& SerialNo);

// The report objects, one instance each, with their layouts. They keep the bindings of their
// last showing until the next one binds them again.
Report::DataReport& Rep_Doc_Summary();
Report::DataReport& Rep_File_Summary();
// The log layouts; their detail section "Section1" holds the text boxes the log views bind.
Report::DataReport& Log_Report();
Report::DataReport& Log_Err_Rep();

}  // namespace ModReport
