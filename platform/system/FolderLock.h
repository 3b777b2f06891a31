#pragma once
// One running program per program folder. The lock is the kernel's advisory lock (flock) on a
// lock file in the folder, held for the rest of the process's life: the kernel drops it when the
// process ends, however it ends, so a file left behind by a crash holds nothing. The file itself
// is never removed (a removal could let two programs lock two different files of one name).
#include <QString>

namespace FolderLock {

enum class Result { Taken, InUse, Failed };

// Takes the lock on `file` (made mode 0600 when missing; a link is not followed) and keeps it
// until the process ends. InUse when another process holds it; Failed, with `why`, when the
// file cannot be made or locked. Taking the lock this process already holds gives Taken.
Result Take(const QString& file, QString& why);

}  // namespace FolderLock
