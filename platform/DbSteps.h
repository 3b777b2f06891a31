#pragma once
// Inside platform/Db only: the test hook's step counter, shared by the sessions (Db.cpp) and the
// file steps of the repair (DbRepair.cpp).
#include <QString>
#include <optional>

#include "platform/Db.h"

namespace Db::detail {
// Every statement, open and file step passes here first, so a test can make any one fail.
std::optional<Error> checkStep(const QString& what);
}  // namespace Db::detail
