#pragma once
// The error log. Every operation's failure path ends here:
//   if (!rows) { ModErrLog::CheckDatabase(s.errorNumber(), s.errorText(), "ModCut: RetDataCut"); return; }
// (or the short form ModErrLog::CheckDatabase(s, "ModCut: RetDataCut")), then the operation
// returns at once: nothing retried, nothing shown. The tag is the operation's own, exactly as
// given for it: "Module: Procedure" in modules, "Control: Window" in windows.
#include <QString>
#include <QtGlobal>

namespace Db { class Session; }

namespace ModErrLog {

// Writes one TabErrLog row (Date, Time, ErrNo, ErrDesc, SubName, Terminal = Wks). When the
// number (or the row's own write) reports a damaged file, repairs the database and, if the
// row could not be written before, writes it into the repaired file. True when the row is
// written (and any repair succeeded). Otherwise it tries once to log its own failure under
// "CheckDatabase", drops that result and returns false (a busy archive holds the row instead:
// see WriteHeldRows). Never throws. Shows nothing but a
// repair that ran: the user is told it ran, where the damaged file is kept and which rows
// could not be recovered (on the window's thread).
bool CheckDatabase(qint64 ErrNo, const QString& ErrDesc, const QString& SubName);
// The same with the session's last error.
bool CheckDatabase(const Db::Session& s, const QString& SubName);

// A row that could not be written because another workstation held the archive (busy, or
// being repaired) is held in memory, not waited for again, and written ahead of the next row
// logged. This writes the held rows now (the program's end calls it); any still refused stay held.
void WriteHeldRows();

// Writes one error-log row; false when it could not (the row is dropped).
// A failure that is the database server being out of reach (down, restarting, the network) is
// the user's to know, not only the log's: shows "The database server could not be reached: …"
// and returns true; any other failure shows nothing and returns false.
bool TellUnreachable(qint64 ErrNo, const QString& ErrDesc);

bool SaveErrLog(const QString& SubName, qint64 ErrNo, const QString& ErrDesc);

// Rebuilds the database file ServerDBPath + DBInit through the temporary file
// ServerDBPath + "t" + DBInit; the old file is kept beside it as a backup. False on failure
// (the file name then still holds the old database). On success `told`, when given, gets the
// account of it for the user: where the damaged file is kept and what could not be recovered.
bool RepairDatabase(QString* told = nullptr);

}  // namespace ModErrLog
