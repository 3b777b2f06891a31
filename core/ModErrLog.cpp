#include "core/ModErrLog.h"

#include <optional>

#include "core/Conv.h"
#include "core/ModHeader.h"
#include "core/Schema.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"

namespace ModErrLog {

namespace {

std::optional<Db::Error> writeRow(const QString& SubName, qint64 ErrNo, const QString& ErrDesc) {
    Db::Session s;
    if (!s.ok())
        return s.error();
    const QDateTime now = Clock::Now();
    if (!s.exec(QStringLiteral("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {Conv::DateParam(now.date()), Conv::TimeParam(now.time()), ErrNo, ErrDesc, SubName, ModHeader::Wks}))
        return s.error();
    return std::nullopt;
}

std::optional<Db::Error> repair() {
    if (Db::CurrentTarget().engine != Db::Engine::SQLite)
        return Db::Error{Db::ServerErrorNumber(QStringLiteral("XX000")),
                         QStringLiteral("The database %1 is on a server: the server's own tools check and repair it.")
                             .arg(Db::CurrentTarget().describe())};
    return Db::RepairFile(ModHeader::ServerDBPath + ModHeader::DBInit,
                          ModHeader::ServerDBPath + QStringLiteral("t") + ModHeader::DBInit, Schema::Create,
                          Schema::Tables());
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

bool RepairDatabase() {
    const auto failure = repair();
    // A server's database is not the program's to rebuild: the row says so.
    if (failure && Db::CurrentTarget().engine != Db::Engine::SQLite)
        writeRow(QStringLiteral("RepairDatabase"), failure->number, failure->text);
    return !failure;
}

bool CheckDatabase(qint64 ErrNo, const QString& ErrDesc, const QString& SubName) {
    try {
        // The row goes first, so the failure is on record even when the repair cannot run.
        std::optional<Db::Error> failure = writeRow(SubName, ErrNo, ErrDesc);
        if (Db::IsDamage(ErrNo) || (failure && Db::IsDamage(failure->number))) {
            if (auto r = repair())
                failure = r;
            else if (failure)
                failure = writeRow(SubName, ErrNo, ErrDesc);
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
