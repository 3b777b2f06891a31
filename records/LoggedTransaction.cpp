/*
 * Runs a body inside one transaction on its own session, and logs any failure only after that
 * session is closed.
 */
#include "records/LoggedTransaction.h"

#include "core/ModErrLog.h"

bool LoggedTransaction(const QString& tag, const std::function<std::optional<Db::Error>(Db::Session&)>& body) {
    std::optional<Db::Error> failure;
    {
        Db::Session s;
        if (!s.ok()) {
            failure = s.error();
        } else {
            std::optional<Db::Error> inner;
            const bool committed = s.transaction([&] {
                inner = body(s);
                return !inner;
            });
            // A rollback without a body error takes the session's own error.
            if (!committed) failure = inner ? inner : std::optional<Db::Error>(s.error());
        }
    }
    if (!failure) return true;
    // An error with number 0 and no text is a refusal, so the function returns false without
    // logging.
    if (failure->number != 0 || !failure->text.isEmpty())
        ModErrLog::CheckDatabase(failure->number, failure->text, tag);
    return false;
}
