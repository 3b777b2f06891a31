// The marker a repair of an SQLite file holds beside it (Db.h, RepairMarker). The lock is the
// kernel's (flock, as the program folder's QV.lock): it ends with the repair's process however
// that ends, so only a marker someone still holds says a repair is running.
#include "platform/db/Db.h"
#include "platform/db/DbSteps.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Db {

namespace {
QString markerOf(const QString& databaseFile) { return databaseFile + QStringLiteral(".repairing"); }

// Whether the descriptor is still the file its name leads to: a holder that ends removes the
// marker while holding it, so a lock won after that is the lock of a file no one can see.
bool stillNamed(int fd, const QByteArray& name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}
}  // namespace

RepairMarker::RepairMarker(const QString& databaseFile, bool waitForIt) : path(markerOf(databaseFile)) {
    const QByteArray name = QFile::encodeName(path);
    // A few tries: each lost one means another holder ended in between, which is rare.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Close-on-exec: a program started meanwhile must not keep the marker held after the repair.
        int f = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // One left by a repair that crashed, of another user: a lock needs only reading.
        if (f < 0)
            f = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (f < 0)
            return;  // only a message depends on it: the repair goes on without
        // Whoever may open the database may look at the marker: on an archive its group shares, the
        // others are told of the repair, not of a busy archive.
        detail::matchAccess(f, databaseFile, 0666);
        int rc;
        do rc = ::flock(f, waitForIt ? LOCK_EX : LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(f);
            return;
        }
        if (stillNamed(f, name)) {
            fd = f;
            return;
        }
        ::close(f);
    }
}

RepairMarker::~RepairMarker() {
    if (fd < 0)
        return;
    // Removed while still held, so a workstation that looks finds a held marker or none.
    ::unlink(QFile::encodeName(path).constData());
    ::close(fd);
}

bool RepairRunning(const QString& databaseFile) {
    if (databaseFile.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(markerOf(databaseFile)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int rc;
    do rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace Db
