#pragma once
// One row read on its own: the lookup runs on a connection of its own, closed before anything is
// logged, and hands back its first row. nullopt when the lookup failed or found no row; the
// failure (a missing row as NoCurrentRow) is then logged under tag.
#include <QString>
#include <QVariantList>
#include <optional>

#include "platform/db/Db.h"

// failed, when given, receives the failure of a lookup that could not run (not a missing row), so
// that a caller the user waits on can say why.
std::optional<Db::Row> LoggedRow(const QString& sql, const QVariantList& params, const QString& tag,
                                 std::optional<Db::Error>* failed = nullptr);
