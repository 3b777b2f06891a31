#pragma once
// Path safety for stored file names: a name read from the database or picked by the user is
// joined to a folder only when it is a bare name, so it can never reach outside that folder.
#include <QString>

namespace SafeName {
// A name that may be joined to a folder: not empty, not "." or "..", no "/", "\" or NUL.
bool IsBareName(const QString& name);
}  // namespace SafeName
