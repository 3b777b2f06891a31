#pragma once
// The database's tables, indexes and the QDocSummary view. Nothing else creates tables.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/db/Db.h"

namespace Schema {

// Creates a new database file with the whole schema; false when the file exists (and is not
// empty) or any statement fails (no file is left behind then).
bool Create(const QString& file);

// Adds the tables (with their indexes) a database made by an earlier version lacks, in one
// transaction; false on failure (s.error() says why). Before EnsureIndexes.
bool EnsureTables(Db::Session& s);

// Adds the indexes a database made by an earlier version lacks (an index already there is left
// as it is), in one transaction; false on failure (s.error() says why).
bool EnsureIndexes(Db::Session& s);

// Creates the whole schema in an empty database of either engine, in one transaction (a
// server's first set-up); false on failure, with nothing made.
bool Setup(Db::Session& s);

// The schema's statements for an engine, in order (tables, indexes, view).
QStringList Statements(Db::Engine engine = Db::Engine::SQLite);
// The tables with their columns in table order (the repair copies rows by them).
std::vector<Db::TableColumns> Tables();

}  // namespace Schema
