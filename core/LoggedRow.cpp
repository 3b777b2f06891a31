/*
 * Runs one lookup on a fresh session, keeps its first row, and hands any failure or empty result
 * to the error log under the caller's tag.
 */
#include "core/LoggedRow.h"

#include "core/ErrNo.h"
#include "core/ModErrLog.h"

std::optional<Db::Row> LoggedRow(const QString& sql, const QVariantList& params, const QString& tag,
                                 std::optional<Db::Error>* failed) {
    std::optional<Db::Error> failure;
    std::optional<Db::Row> out;
    {
        // The braces close this session before CheckDatabase runs, which may write or repair the
        // database on connections of its own.
        Db::Session s;
        auto rows = s.query(sql, params);
        if (!rows) {
            failure = s.error();
            if (failed) *failed = failure;
        }
        else if (rows->empty())
            failure = NoCurrentRow::Error();
        else
            out = rows->front();
    }
    if (failure) ModErrLog::CheckDatabase(failure->number, failure->text, tag);
    return out;
}
