#include "core/ModErrLog.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Conv.h"
#include "core/ModHeader.h"
#include "core/Schema.h"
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
        if (!s.exec(QStringLiteral("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {Conv::DateParam(r.at.date()), Conv::TimeParam(r.at.time()), r.ErrNo, r.ErrDesc, r.SubName,
                     r.Terminal})) {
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

std::optional<Db::Error> repair(Db::RepairReport* report = nullptr) {
    if (Db::CurrentTarget().engine != Db::Engine::SQLite)
        return Db::Error{Db::ServerErrorNumber(QStringLiteral("XX000")),
                         QStringLiteral("The database %1 is on a server: the server's own tools check and repair it.")
                             .arg(Db::CurrentTarget().describe())};
    return Db::RepairFile(ModHeader::ServerDBPath + ModHeader::DBInit,
                          ModHeader::ServerDBPath + QStringLiteral("t") + ModHeader::DBInit, Schema::Create,
                          Schema::Tables(), report);
}

// The documents a repair lost the record of: their tree rows survived it, their TabMain rows did
// not. Filing and deleting write both rows in one transaction, so only damage parts them.
QStringList lostDocuments() {
    QStringList serials;
    Db::Session s;
    const auto rows = s.query(QStringLiteral("SELECT tExt FROM TabTV WHERE Rec = ? AND NOT EXISTS "
                                             "(SELECT 1 FROM TabMain WHERE TabMain.SerialNo = TabTV.tExt) ORDER BY tvid"),
                              {true});
    for (const Db::Row& r : rows.value()) serials << r.text("tExt");
    return serials;
}

// At most this many lost documents are named in the message; the error log names them all.
constexpr int NamedInMessage = 20;

// The account of a repair: that it ran, where the old file is, what was lost, and which
// documents lost their record (at most `named` of them, the rest counted).
QString repairText(const Db::RepairReport& report, const QStringList& lostDocs, int named) {
    QStringList lost;
    for (const Db::RepairReport::Table& t : report.tables) {
        if (t.before < 0)
            lost << QStringLiteral("an unknown number of rows of %1 (%2 recovered)").arg(t.table).arg(t.kept);
        else if (t.before > t.kept)
            lost << QStringLiteral("%1 of %2 rows of %3").arg(t.before - t.kept).arg(t.before).arg(t.table);
    }
    QString text = QStringLiteral("The database %1 was damaged and has been repaired. The damaged file is kept as %2. %3")
        .arg(Db::CurrentTarget().describe(), report.backup,
             lost.isEmpty() ? QStringLiteral("Every row was recovered.")
                            : QStringLiteral("Could not be recovered: %1.").arg(lost.join(QStringLiteral(", "))));
    if (!lostDocs.isEmpty()) {
        QString docs = QStringList(lostDocs.mid(0, named)).join(QStringLiteral(", "));
        if (lostDocs.size() > named)
            docs += QStringLiteral(" and %1 more (the error log names them all)").arg(lostDocs.size() - named);
        text += QStringLiteral(" The record of these documents was lost; their media are kept: %1.").arg(docs);
    }
    return text;
}

// What a workstation that met the damage is told when another repaired the file meanwhile.
QString repairedElsewhereText() {
    return QStringLiteral("The database %1 was damaged and has been repaired by another workstation. Please try again.")
        .arg(Db::CurrentTarget().describe());
}

// Repairs the damaged file. A repair that ran is written into the repaired file's error log
// (ErrNo: the damage that set it off) and its account handed to `told`; a file another
// workstation had repaired meanwhile is left alone, `told` stays empty and `elsewhere` says so.
std::optional<Db::Error> repairAndLog(qint64 ErrNo, QString* told, bool* elsewhere = nullptr) {
    Db::RepairReport report;
    if (auto failure = repair(&report))
        return failure;
    if (elsewhere) *elsewhere = report.repairedElsewhere;
    if (!report.repaired)
        return std::nullopt;
    // Only a repair that lost document rows can have parted a document from its record.
    const bool docsLost = std::any_of(report.tables.begin(), report.tables.end(), [](const Db::RepairReport::Table& t) {
        return t.table == QLatin1String("TabMain") && (t.before < 0 || t.before > t.kept);
    });
    const QStringList lostDocs = docsLost ? lostDocuments() : QStringList();
    writeRow(QStringLiteral("RepairDatabase"), ErrNo, repairText(report, lostDocs, int(lostDocs.size())));
    if (told) *told = repairText(report, lostDocs, NamedInMessage);
    return std::nullopt;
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

bool SaveErrLog(const QString& SubName, qint64 ErrNo, const QString& ErrDesc) {
    return !writeRow(SubName, ErrNo, ErrDesc);
}

bool RepairDatabase(QString* told, qint64 ErrNo) {
    const auto failure = repairAndLog(ErrNo, told);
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
            QString told;
            bool elsewhere = false;
            // A repair that could not run leaves the damaged file as it was found, unwritten.
            if (repairAndLog(failure ? failure->number : ErrNo, &told, &elsewhere))
                return false;
            failure = writeRow(SubName, ErrNo, ErrDesc);
            // Whoever met the damage hears that the file is whole again: what failed on it
            // will work when tried again.
            if (!told.isEmpty()) tellRepair(told);
            else if (elsewhere) tellRepair(repairedElsewhereText());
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
