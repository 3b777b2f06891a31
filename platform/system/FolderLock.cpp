#include "platform/system/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace FolderLock {
namespace {
// The file this process holds, and its descriptor: open for the process's life. Close-on-exec,
// so a program this one starts (a media opened with its own viewer) never inherits the lock.
QString heldFile;
int heldFd = -1;
}  // namespace

Result Take(const QString& file, QString& why) {
    if (heldFd >= 0 && heldFile == file) return Result::Taken;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::InUse;
        why = QString::fromLocal8Bit(std::strerror(e));
        return Result::Failed;
    }
    heldFile = file;
    heldFd = fd;
    return Result::Taken;
}

}  // namespace FolderLock
