#pragma once
// Path safety for stored file names: a name read from the database or picked by the user is
// joined to a folder only when it is a bare name, so it can never reach outside that folder.
#include <QString>

namespace SafeName {
// A name that may be joined to a folder: not empty, not "." or "..", no "/", "\" or NUL.
bool IsBareName(const QString& name);

// The most bytes a file name may have (the file systems' NAME_MAX).
inline constexpr int MostNameBytes = 255;

// Why a stored name can be given to no file of a folder, as the error log and the user are told
// ("Bad File Name (<reason>): <name>"); "" for a bare name of at most MostNameBytes bytes.
QString Fault(const QString& name);

// A name or path as a log row or a message shows it: a NUL would cut the text short there.
QString Shown(QString text);
}  // namespace SafeName
