#include "core/FrmMediaCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Wait.h"

namespace {

// Closes the descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The path that a failure names, kept beside LastError for the report.
QString failedPath;

bool writeAll(int fd, const char* data, qint64 size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

FrmMediaCopy::FrmMediaCopy() {
    setObjectName("FrmMediaCopy");
    setWindowTitle(QStringLiteral("Copy Image"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setFixedSize(330, 52);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(10, 14, 310, 24);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(0);
    connect(Timer1, &QTimer::timeout, this, &FrmMediaCopy::Form_Activate);
}

void FrmMediaCopy::showEvent(QShowEvent* e) {
    QvForm::showEvent(e);
    // The copy runs from the event loop, so the window is up (and can repaint) while it works.
    if (!activated) Timer1->start();
}

bool FrmMediaCopy::Run() {
    lastCopied = false;
    LastOutcome = Outcome::None;
    FrmMediaCopy& f = Form<FrmMediaCopy>();
    if (!Wait::enabled()) return f.SubNewMedia();
    Modal::Show(f);
    Unload<FrmMediaCopy>();   // closed before it copied: still leave no window behind
    return lastCopied;
}

void FrmMediaCopy::Form_Activate() {
    if (activated) return;
    activated = true;
    SubNewMedia();
}

bool FrmMediaCopy::SubNewMedia() {
    using namespace ModHeader;
    const int mode = CopyMode;
    // The stored name each mode joins to a folder; it is checked before any path is built.
    QString name;
    switch (mode) {
    case 1: case 2: case 4: case 5: case 6: case 7: name = MediaFileName; break;
    case 3: name = MediaNewName; break;
    default:
        ProgressValues.clear();
        LastOutcome = Outcome::None;
        lastCopied = false;
        UnloadMe();
        return false;
    }

    bool copied = false;
    if (!SafeName::IsBareName(name)) {
        ProgressValues.clear();
        LastOutcome = Outcome::BadName;
        LastError.clear();
        failedPath = SafeName::Shown(name);
    } else {
        QString source, target;
        switch (mode) {
        case 1: source = MediaPath; target = TempDir + name; break;
        case 2: source = MediaPath; target = ServerMediaPath + name; break;
        case 3: source = MediaPath; target = TempDir + name; break;
        case 4: case 6: source = ServerMediaPath + name; target = MediaPath; break;
        default: source = TempDir + name; target = MediaPath; break;   // 5, 7
        }
        copied = CopyFile(source, target);
    }
    if (!copied) Report(mode);
    lastCopied = copied;
    UnloadMe();
    return copied;
}

void FrmMediaCopy::Report(int mode) {
    // A working copy that is already there is the one the caller opens or files.
    if (LastOutcome == Outcome::TargetExists && (mode == 1 || mode == 3)) return;
    // Filing into the media folder is a step of a save, which tries the next name or reports
    // its own failure, once, under its own tag.
    if (mode == 2) return;

    qint64 number = ErrNo::FileAccess;
    QString reason = LastError;
    switch (LastOutcome) {
    case Outcome::TargetExists: number = ErrNo::FileExists; reason = QStringLiteral("File Already Exists"); break;
    case Outcome::SourceMissing: number = ErrNo::FileNotFound; reason = QStringLiteral("File Not Found"); break;
    case Outcome::BadName: number = ErrNo::BadFileName; reason = QStringLiteral("Bad File Name"); break;
    case Outcome::Failed: break;
    case Outcome::None:
    case Outcome::Copied: return;
    }
    const QString detail = reason + QStringLiteral(": ") + failedPath;
    ModErrLog::CheckDatabase(number, detail, QStringLiteral("SubNewMedia: FrmMediaCopy"));
    // Modes 4 to 7 save to a place the user picked: the user must not be left thinking it is there.
    if (mode >= 4 && mode <= 7)
        Dlg::MsgBox(QStringLiteral("File Not Saved !\n") + detail, Dlg::vbCritical);
}

void FrmMediaCopy::SetProgress(int value) {
    if (ProgressBar->value() == value) return;
    ProgressBar->setValue(value);
    ProgressValues.append(value);
    // setValue has repainted the bar already; the rest of the window system is served now and
    // then only, as a round of events costs more than copying megabytes.
    if (isVisible() && sinceEvents.hasExpired(EventInterval)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceEvents.restart();
    }
}

bool FrmMediaCopy::CopyFile(const QString& Source, const QString& Target) {
    ProgressValues.clear();
    sinceEvents.start();
    LastError.clear();
    LastErrno = 0;
    failedPath.clear();
    auto refuse = [](Outcome o, const QString& path, const QString& why = QString(), int error = 0) {
        LastOutcome = o;
        LastError = why;
        LastErrno = error;
        failedPath = path;
        return false;
    };
    if (Target.isEmpty() || Source.contains(QChar(0)) || Target.contains(QChar(0)))
        return refuse(Outcome::BadName, SafeName::Shown(Source.contains(QChar(0)) ? Source : Target));
    if (Source.isEmpty()) return refuse(Outcome::SourceMissing, Source);

    const QByteArray src = QFile::encodeName(Source);
    const QByteArray dst = QFile::encodeName(Target);
    struct stat st {};
    // Anything at the target, a dangling link included, is left alone.
    if (::lstat(dst.constData(), &st) == 0) return refuse(Outcome::TargetExists, Target);

    // O_NONBLOCK: opening a FIFO that someone named as the source must not hang the window.
    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0) {
        const int e = errno;
        return refuse(e == ENOENT || e == ENOTDIR ? Outcome::SourceMissing : Outcome::Failed, Source, systemText(e));
    }
    if (::fstat(in.fd, &st) != 0) return refuse(Outcome::Failed, Source, systemText(errno));
    if (!S_ISREG(st.st_mode)) return refuse(Outcome::Failed, Source, QStringLiteral("Not A File"));
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // O_EXCL: a file that appears between the check above and here is not overwritten either.
    Fd out(::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.fd < 0) {
        const int e = errno;
        if (e == EEXIST) return refuse(Outcome::TargetExists, Target);
        if (e == ENOENT || e == ENOTDIR)
            return refuse(Outcome::Failed, QFileInfo(Target).path(), QStringLiteral("Folder Not Found"));
        return refuse(Outcome::Failed, Target, systemText(e), e);
    }

    const qint64 total = st.st_size;
    qint64 done = 0;
    // The bar counts 1024-byte chunks: after the chunk ending at byte m it shows valueAt(m).
    // Rather than visit every chunk end, jump to the first one where the value rises: valueAt(m)
    // > v exactly when m * 100 > v * total. So the bar takes the same values, at most 101 steps.
    auto valueAt = [total](qint64 m) { return 100 - int((total - m) * 100 / total); };
    auto nextRise = [total](int v) -> qint64 {
        if (v >= 100) return 0;
        const qint64 m = v * total / 100 + 1;
        return std::min((m + ProgressStep - 1) / ProgressStep * ProgressStep, total);
    };
    qint64 mark = total > 0 ? nextRise(0) : 0;
    bool kernelCopy = KernelCopy;
    std::unique_ptr<char[]> buffer;
    QString why, whyPath;
    int whyErrno = 0;
    while (done < total) {
        const qint64 want = std::min(BlockSize, total - done);
        qint64 n = -1;
#ifdef __linux__
        if (kernelCopy) {
            n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size_t(want), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Not every file system copies in the kernel (or across devices); a 0 is
                // checked by reading, which tells a short source from an unwilling one.
                if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                    errno != EPERM) {
                    const int e = errno;
                    why = systemText(e);
                    whyErrno = e;
                    whyPath = e == ENOSPC || e == EDQUOT || e == EFBIG ? Target : Source;
                    break;
                }
                kernelCopy = false;
                continue;
            }
        }
#else
        kernelCopy = false;
#endif
        if (!kernelCopy) {
            if (!buffer) buffer.reset(new char[size_t(BlockSize)]);
            n = ::read(in.fd, buffer.get(), size_t(want));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = systemText(errno);
                whyPath = Source;
                break;
            }
            if (n == 0) {
                why = QStringLiteral("File Changed While Copying");
                whyPath = Source;
                break;
            }
            int e = 0;
            if (!writeAll(out.fd, buffer.get(), n, e)) {
                why = systemText(e);
                whyErrno = e;
                whyPath = Target;
                break;
            }
        }
        done += n;
        while (mark > 0 && mark <= done) {
            const int v = valueAt(mark);
            SetProgress(v);
            mark = nextRise(v);
        }
    }
    if (why.isEmpty() && ::close(out.release()) != 0) {
        whyErrno = errno;
        why = systemText(whyErrno);
        whyPath = Target;
    }
    SetProgress(0);
    if (!why.isEmpty()) {
        if (out.fd >= 0) ::close(out.release());
        ::unlink(dst.constData());   // ours: O_EXCL made it
        return refuse(Outcome::Failed, whyPath, why, whyErrno);
    }
    LastOutcome = Outcome::Copied;
    return true;
}
