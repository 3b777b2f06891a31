#pragma once
// Inside platform/db/Db only: the test hook's step counter, shared by the sessions (Db.cpp) and the
// file steps of the repair (DbRepair.cpp), a session's SQLite handle, and names quoted into statements.
#include <QString>
#include <optional>

#include "platform/db/Db.h"

struct sqlite3;

namespace Db::detail {
// The SQLite handle of an open connection (Session::connectionName()); nullptr for a server's.
sqlite3* sqliteHandle(const QString& connection);

// Every statement, open and file step passes here first, so a test can make any one fail.
std::optional<Error> checkStep(const QString& what);
// Whether the fault that fired last lets its statement run before failing.
bool faultAfterStep();

// Notes, for this thread, the state of the SQLite file in which the connection met damage, so
// that the repair the damage sets off can tell whether the file was repaired since (DbRepair.cpp).
void noteDamage(const QString& file, const QString& connection);

// Gives a file made beside the database (fd: the backup of its bytes, the repair's marker) the
// database file's group, then its mode bits within `mask`. When the group cannot be given, the
// group's bits would open the file to another group: they are dropped instead.
bool matchAccess(int fd, const QString& databaseFile, unsigned mask);

// A name inside a statement's text, where no value can be bound (a table or index read from a
// file's own schema, which may be damaged): quoted, its own quotes doubled.
QString quotedName(const QString& name);
}  // namespace Db::detail
