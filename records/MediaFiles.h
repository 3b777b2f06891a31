#pragma once
// The files of deleted media. A deletion (a document, a category subtree, a single media)
// removes rows inside its transaction; only after the commit are files removed, and only those
// that no remaining row names: a sent copy, or another document's row, may name the same file.
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/db/Db.h"

namespace MediaFiles {

// Inside the caller's transaction, before its rows are deleted: the stored names of the
// file-stored media rows of these documents that are not copies (their own files). Names that
// are not bare names are left out: no path is ever built from them. nullopt on failure.
std::optional<QStringList> OwnFilesOf(Db::Session& s, const QStringList& serialNos);

// Inside the caller's transaction, after its rows are deleted: the names among candidates that
// no remaining media row of the media folder names (copy or not), each once; a row stored in
// the database names no file. nullopt on failure.
std::optional<QStringList> Unreferenced(Db::Session& s, const QStringList& candidates);

// After the commit: removes each named file from the media folder. A file already missing
// counts as removed; one that cannot be removed is logged under tag (its row stays deleted).
// Returns the names that could not be removed.
QStringList Remove(const QStringList& names, const QString& tag);

// What the user is told when a deletion went through but some of its files stayed: what was
// deleted ("Document", "Category") and the files' paths in the media folder.
QString KeptMessage(const QString& what, const QStringList& kept);

}  // namespace MediaFiles
