#pragma once
// A lookup that found no row is a failure like any other: the error log keeps it under the
// number and text the operations have always logged for it.
#include <QString>

#include "core/ModErrLog.h"

namespace NoCurrentRow {
inline constexpr qint64 Number = 3021;
inline const QString Text = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
// Logs the missing row under the operation's tag.
inline void Log(const QString& SubName) { ModErrLog::CheckDatabase(Number, Text, SubName); }
}  // namespace NoCurrentRow
