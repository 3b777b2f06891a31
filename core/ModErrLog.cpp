#include "core/ModErrLog.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ArchiveCare.h"
#include "core/Conv.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Process.h"

namespace ModErrLog {

namespace {

// A row that could not be written because another workstation held the archive: it waits here
// and goes in ahead of the next row written, as it was.
struct Row {
    QDateTime at;
    QString SubName;
    qint64 ErrNo = 0;
    QString ErrDesc;
    QString Terminal;
};
std::mutex heldMutex;
std::vector<Row> held;
constexpr std::size_t MaxHeld = 1000;   // a busy spell that never ends keeps its first rows

void hold(std::vector<Row> rows) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    for (Row& r : rows)
        if (held.size() < MaxHeld) held.push_back(std::move(r));
}

bool insertRow(Db::Session& s, const Row& r) {
    return s.exec(QStringLiteral("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {Conv::DateParam(r.at.date()), Conv::TimeParam(r.at.time()), r.ErrNo, r.ErrDesc, r.SubName, r.Terminal})
        .has_value();
}

// Writes the held rows and then this one. `wait`: false when the failure logged is a busy
// archive, already waited for once: its row must not keep the user waiting as long again, so it
// is held when the archive is still busy.
std::optional<Db::Error> writeRows(std::optional<Row> row, bool wait) {
    std::vector<Row> rows;
    {
        const std::lock_guard<std::mutex> lock(heldMutex);
        rows.swap(held);
    }
    if (row) rows.push_back(std::move(*row));
    if (rows.empty()) return std::nullopt;
    Db::Session s;
    if (!s.ok()) {
        if (row) rows.pop_back();   // as any row that cannot be written: dropped
        hold(std::move(rows));
        return s.error();
    }
    if (!wait) s.setBusyTimeout(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (!insertRow(s, r)) {
            // Held only while the archive is busy; any other failure drops the new row as before.
            const bool busy = Db::IsBusy(s.errorNumber());
            std::vector<Row> rest(rows.begin() + std::ptrdiff_t(i), rows.end());
            if (!busy && row) rest.pop_back();
            hold(std::move(rest));
            return s.error();
        }
    }
    return std::nullopt;
}

std::optional<Db::Error> writeRow(const QString& SubName, qint64 ErrNo, const QString& ErrDesc, bool wait = true) {
    return writeRows(Row{Clock::Now(), SubName, ErrNo, ErrDesc, ModHeader::Wks}, wait);
}

// Said on the window's thread, whichever thread found the damage.
void tellRepair(const QString& text) {
    if (!QCoreApplication::instance() || Process::OnWindowThread())
        Dlg::MsgBox(text, Dlg::vbExclamation);
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { Dlg::MsgBox(text, Dlg::vbExclamation); },
                                  Qt::QueuedConnection);
}

}  // namespace

bool TellUnreachable(qint64 ErrNo, const QString& ErrDesc) {
    if (!Db::IsConnectionLoss(ErrNo)) return false;
    Dlg::MsgBox(QStringLiteral("The database server could not be reached: %1 Please try again when it is back.")
                    .arg(ErrDesc.trimmed()),
                Dlg::vbCritical);
    return true;
}

std::optional<Db::Error> SaveErrLogInto(Db::Session& s, const QString& SubName, qint64 ErrNo, const QString& ErrDesc) {
    if (!insertRow(s, Row{Clock::Now(), SubName, ErrNo, ErrDesc, ModHeader::Wks}))
        return s.error();
    return std::nullopt;
}

bool SaveErrLog(const QString& SubName, qint64 ErrNo, const QString& ErrDesc) {
    return !writeRow(SubName, ErrNo, ErrDesc);
}

bool RepairDatabase(QString* told, qint64 ErrNo) {
    const auto failure = ArchiveCare::Repair(ErrNo, told);
    // A server's database is not the program's to rebuild: the row says so.
    if (failure && Db::CurrentTarget().engine != Db::Engine::SQLite)
        writeRow(QStringLiteral("RepairDatabase"), failure->number, failure->text);
    return !failure;
}

void WriteHeldRows() {
    try {
        writeRows(std::nullopt, true);
    } catch (...) {
    }
}

bool CheckDatabase(qint64 ErrNo, const QString& ErrDesc, const QString& SubName) {
    try {
        // A file known to be damaged gets nothing written into it before the repair has kept
        // its bytes: the backup is the file as found. The row then goes into the repaired file.
        bool damaged = Db::IsDamage(ErrNo);
        std::optional<Db::Error> failure;
        if (!damaged) {
            failure = writeRow(SubName, ErrNo, ErrDesc, !Db::IsBusy(ErrNo));
            // Held until the archive is free: another wait now would only hold the user up, and
            // a row of its own would name this log instead of the step that failed.
            if (failure && Db::IsBusy(failure->number))
                return false;
            damaged = failure && Db::IsDamage(failure->number);
        }
        if (damaged) {
            // Once the program's windows run, the care repairs on its worker in the user's
            // sight and writes this row once the file is sound; the operation fails meanwhile.
            if (ArchiveCare::InSight()) {
                ArchiveCare::RepairInSight(failure ? failure->number : ErrNo, ErrDesc, SubName);
                return false;
            }
            QString told;
            bool elsewhere = false;
            // A repair that could not run leaves the damaged file as it was found, unwritten.
            if (ArchiveCare::Repair(failure ? failure->number : ErrNo, &told, &elsewhere))
                return false;
            failure = writeRow(SubName, ErrNo, ErrDesc);
            // Whoever met the damage hears that the file is whole again: what failed on it
            // will work when tried again.
            if (!told.isEmpty()) tellRepair(told);
            else if (elsewhere) tellRepair(ArchiveCare::RepairedElsewhereText());
        }
        if (!failure)
            return true;
        writeRow(QStringLiteral("CheckDatabase"), failure->number, failure->text);
    } catch (...) {
        // The error log is the last resort of every failure path: it never passes one on.
    }
    return false;
}

bool CheckDatabase(const Db::Session& s, const QString& SubName) {
    return CheckDatabase(s.errorNumber(), s.errorText(), SubName);
}

}  // namespace ModErrLog
