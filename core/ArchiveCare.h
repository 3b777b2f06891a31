#pragma once
// The archive's care: the one way from damage met in an SQLite archive, by the daily check or by
// any statement, to the user told. It owns the check's schedule (once a day per workstation, the
// day stamp noted only when a check has read the whole file or a repair has checked its rebuilt
// copy), runs the check on a worker of its own, repairs what it or any statement finds, writes
// the repair's account into the error log, and tells the user: before the program's windows run,
// on the thread that met the damage; once they run, in the repair window while a worker repairs,
// so that the window's thread stays free and this workstation's own statements say that it is
// repairing. The error log (ModErrLog) keeps its rows and hands damage to it; the start only
// starts it.
#include <QString>
#include <functional>
#include <optional>

#include "platform/db/Db.h"

namespace ArchiveCare {

// ---- The daily check's schedule
// The day stamp in the program folder: the day and the file last checked whole.
QString StampPath();
// Whether the archive in `file` is due for its whole-file check on this workstation today.
bool CheckDue(const QString& file);

// ---- The care once the program's windows run
// Starts the daily check of the SQLite file `file` on the care's worker, when it is due (a dead
// repair's leftovers are cleaned first). Damage it finds is repaired there, in the user's sight.
// From now on any damage met is handed to the care (RepairInSight).
void Start(const QString& file);
// Whether damage met goes to the care's worker (Start was called and the program has not ended).
bool InSight();
// Damage met by a statement (any thread): the repair runs on the care's worker, the repair window
// shows how far it is, and once it has repaired the file the row (SubName, ErrNo, ErrDesc) goes
// into the repaired file and the user is told. The operation that met it fails at once.
void RepairInSight(qint64 ErrNo, const QString& ErrDesc, const QString& SubName);
// Whether a repair runs now on the care's worker.
bool Repairing();
// The program's end (on the window's thread): a check under way is stopped; a repair under way
// is finished first, while the repair window says that Quorvane ends once the repair is done.
// Returns once the worker has ended. The care is then off (InSight false) until Start.
void Finish();

// ---- A repair on the calling thread (the start, before its windows; any thread while the care
// is not in sight)
// Rebuilds the damaged database file (Db::RepairFile) and writes its account (rows lost per
// table, the backup's name, the documents whose record was lost) into the rebuilt copy's error
// log under "RepairDatabase" with ErrNo before the copy is written back, so the repaired file
// always carries it; the text goes to `told`. A file another workstation
// repaired meanwhile is left alone (`elsewhere`), as is one found sound under the lock. The
// failure when the repair could not run (the file as it was found).
std::optional<Db::Error> Repair(qint64 ErrNo, QString* told, bool* elsewhere = nullptr);

// Clears what a repair that died left beside the SQLite archive (Db::CleanDeadRepair): the start
// calls it before it reads the archive, the daily check before it begins. A failure leaves the
// rest for the next call.
void CleanDeadRepair();

// What a workstation that met the damage is told when another repaired the file meanwhile.
QString RepairedElsewhereText();

// Test hook: told on the window's thread what the care shows and does ("window", "painted <ms>",
// "step <n>/<steps>", "ending", "ended", "told <text>", "checked" when the check read the whole
// file, "check ended" when it did not). Production sets none.
void Observe(std::function<void(const QString&)> observer);

}  // namespace ArchiveCare
