#pragma once
// Inside platform/Db only: the test hook's step counter, shared by the sessions (Db.cpp) and the
// file steps of the repair (DbRepair.cpp), and a session's SQLite handle.
#include <QString>
#include <optional>

#include "platform/Db.h"

struct sqlite3;

namespace Db::detail {
// The SQLite handle of an open connection (Session::connectionName()); nullptr for a server's.
sqlite3* sqliteHandle(const QString& connection);

// Every statement, open and file step passes here first, so a test can make any one fail.
std::optional<Error> checkStep(const QString& what);
// Whether the fault that fired last lets its statement run before failing.
bool faultAfterStep();
}  // namespace Db::detail
