#pragma once
// The error numbers and texts the error log has always kept for failures that are not the
// database's own (those carry the engine's numbers, platform/db/Db.h), named once for every module.
#include <QString>
#include <QtGlobal>

#include "core/ModErrLog.h"
#include "platform/db/Db.h"

namespace ErrNo {

// "Invalid procedure call or argument": a call with an argument it cannot use.
inline constexpr qint64 InvalidCall = 5;
inline const QString InvalidCallText = QStringLiteral("Invalid procedure call or argument");
// "Subscript out of range": an index that names no element of its list.
inline constexpr qint64 Subscript = 9;
inline const QString SubscriptText = QStringLiteral("Subscript out of range");
// "Type mismatch": a stored value that is not of the form the operation needs.
inline constexpr qint64 TypeMismatch = 13;
inline const QString TypeMismatchText = QStringLiteral("Type mismatch");
// Files.
inline constexpr qint64 BadFileName = 52;
inline constexpr qint64 FileNotFound = 53;
inline constexpr qint64 FileExists = 58;
inline constexpr qint64 PermissionDenied = 70;
// "Disk full": a file could not be written for want of space on its disk.
inline constexpr qint64 DiskFull = 61;
inline constexpr qint64 FileAccess = 75;
// "Invalid picture": a picture file its helper could not decode within its limits.
inline constexpr qint64 InvalidPicture = 481;
// "Picture helper cannot start": a picture helper ended before it was ready; pictures show their
// type's picture meanwhile. Once per run.
inline constexpr qint64 PictureHelperStart = 482;
// "Picture helper unconfined": a picture helper could not confine itself and served nothing.
inline constexpr qint64 PictureHelperUnconfined = 483;
// "Pictures run with the filter only": the kernel refused the picture helpers' namespaces.
inline constexpr qint64 PictureFilterOnly = 484;
// "Invalid use of Null": a value the operation needs is empty.
inline constexpr qint64 InvalidNull = 94;
inline const QString InvalidNullText = QStringLiteral("Invalid use of Null");
// A lookup that found no row (NoCurrentRow below).
inline constexpr qint64 NoCurrentRow = 3021;
// A write that would give a second row a key that must be unique.
inline constexpr qint64 DuplicateKey = 3022;
inline const QString DuplicateKeyText = QStringLiteral(
    "The changes you requested to the table were not successful because they would create duplicate values "
    "in the index, primary key, or relationship.");

}  // namespace ErrNo

// A lookup that found no row is a failure like any other: the error log keeps it under the
// number and text the operations have always logged for it.
namespace NoCurrentRow {
inline constexpr qint64 Number = ErrNo::NoCurrentRow;
inline const QString Text = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
// The failure itself, for an operation that hands its failure on.
inline Db::Error Error() { return Db::Error{Number, Text}; }
// Logs the missing row under the operation's tag.
inline void Log(const QString& SubName) { ModErrLog::CheckDatabase(Number, Text, SubName); }
}  // namespace NoCurrentRow
