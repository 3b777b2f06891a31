#pragma once
// One write of the record operations: body runs on a connection of its own inside one
// transaction, and the failure it returns (or the transaction's own) is logged under tag once the
// connection is closed (the error log writes on a connection of its own, which would wait for the
// transaction). A body that gives up with an empty error (a refusal, not a failure) rolls back
// without a log row. True when committed.
#include <QString>
#include <functional>
#include <optional>

#include "platform/db/Db.h"

bool LoggedTransaction(const QString& tag, const std::function<std::optional<Db::Error>(Db::Session&)>& body);
