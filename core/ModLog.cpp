/*
 * Writes the access-log row for the session now ending, and empties the access log or the error
 * log for an administrator only; each failure goes to the error log under its own tag.
 */
#include "core/ModLog.h"

#include "core/Conv.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "platform/system/Clock.h"
#include "platform/db/Db.h"

namespace ModLog {

void TagLog() {
    using namespace ModHeader;
    // The logout date and time are taken now; the login ones come from the strings kept at login.
    const QDateTime now = Clock::Now();
    Db::Session s;
    // When the session failed to open, exec is never called and the opening failure is what gets
    // logged.
    if (!s.ok() ||
        !s.exec("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, LogOutTime, Wks) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {UserSysId, UserName, UserLevelName.toUpper(), Conv::DateParam(LoginDate),
                 Conv::TimeParam(LoginTime), Conv::DateParam(now.date()), Conv::TimeParam(now.time()), Wks}))
        ModErrLog::CheckDatabase(s, "ModLog: TagLog");
}

namespace {
bool emptyTable(const QString& sql, const QString& tag) {
    // Anyone else gets false, with nothing logged.
    if (!Rights::IsAdmin()) return false;
    Db::Session s;
    if (s.ok() && s.exec(sql)) return true;
    ModErrLog::CheckDatabase(s, tag);
    return false;
}
}  // namespace

bool DeleteLog() { return emptyTable("DELETE FROM TabLog", "ModLog: DeleteLog"); }
bool DeleteLogErr() { return emptyTable("DELETE FROM TabErrLog", "ModLog: DeleteLogErr"); }

}  // namespace ModLog
