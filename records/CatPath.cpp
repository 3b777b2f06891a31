/*
 * Reads one category level's tree row through LoggedRow, then appends its tExt name and a
 * backslash to a path.
 */
#include "records/CatPath.h"

#include "core/LoggedRow.h"

namespace CatPath {

std::optional<Db::Row> Level(const QString& key, const QString& tag, std::optional<Db::Error>* failed) {
    return LoggedRow(QStringLiteral("SELECT tExt FROM TabTV WHERE tvid = ? ORDER BY rowid LIMIT 1"), {key}, tag, failed);
}

QString Add(const QString& path, const Db::Row& level) { return path + level.text("tExt") + QLatin1Char('\\'); }

}  // namespace CatPath
