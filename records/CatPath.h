#pragma once
// The category path the windows show for a document or category: the name of each level from
// the root down, each followed by "\" ("LETTERS\INCOMING\"), built one level key at a time.
#include <QString>
#include <optional>

#include "platform/db/Db.h"

namespace CatPath {

// The tree row of category key's level, its name in tExt; nullopt when it cannot be read (the
// failure, or the missing row, logged under tag).
// failed receives the failure of a lookup that could not run.
std::optional<Db::Row> Level(const QString& key, const QString& tag, std::optional<Db::Error>* failed = nullptr);
// path with that level's name added.
QString Add(const QString& path, const Db::Row& level);

}  // namespace CatPath
