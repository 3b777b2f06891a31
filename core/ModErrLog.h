#pragma once
// The error log. Every operation's failure path ends here:
//   if (!rows) { ModErrLog::CheckDatabase(s.errorNumber(), s.errorText(), "ModCut: RetDataCut"); return; }
// (or the short form ModErrLog::CheckDatabase(s, "ModCut: RetDataCut")), then the operation
// returns at once: nothing retried, nothing shown. The tag is the operation's own, exactly as
// given for it: "Module: Procedure" in modules, "Control: Window" in windows.
#include <QString>
#include <QtGlobal>

#include <optional>

#include "platform/db/Db.h"

namespace ModErrLog {

// Writes one TabErrLog row (Date, Time, ErrNo, ErrDesc, SubName, Terminal = Wks). When the
// number (or the row's own write) reports a damaged file, repairs the database first and writes
// the row into the repaired file: nothing goes into a damaged file before the repair has kept
// its bytes. A file another workstation repaired meanwhile is not repaired again: the user is
// told that it was repaired and to try again. Once the program's windows run (ArchiveCare::InSight)
// the repair runs on the care's worker in the user's sight, this row is written once the file is
// repaired, and this returns false at once. True when the row is written (and any repair succeeded). When the repair cannot run,
// nothing is written and it returns false; after any other failure it tries once to log its
// own failure under "CheckDatabase", drops that result and returns false. Never throws. Shows
// nothing but a repair: the user is told it ran, where the damaged file is kept, which rows
// could not be recovered and which documents lost their record, or that another workstation
// repaired the file (on the window's thread).
// A failure because the archive is busy holds its row instead (see WriteHeldRows).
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
// Writes one row through the given session (a repair's rebuilt copy), nothing held before it;
// the failure when it could not.
std::optional<Db::Error> SaveErrLogInto(Db::Session& s, const QString& SubName, qint64 ErrNo, const QString& ErrDesc);

// The repair itself, its account and how the user hears of it are the archive's care's
// (ArchiveCare): this hands the damage to it.
// Rebuilds the database file ServerDBPath + DBInit through the temporary file
// ServerDBPath + "t" + DBInit when it is damaged; the old file is kept beside it as a backup. A
// file that checks sound once the repair holds its lock, or that another workstation rebuilt
// since this thread met its damage, is left as it is (true, `told` empty).
// False on failure (the file name then still holds the old database). A repair that ran writes
// its account into the repaired file's error log under "RepairDatabase" with ErrNo (the damage
// that set it off), naming every document whose record it lost, and hands it to `told`.
bool RepairDatabase(QString* told = nullptr, qint64 ErrNo = 0);

}  // namespace ModErrLog
