// quorvane-picture: the program's picture helper. It decodes picture files from outside (media,
// picked files, the desktop's thumbnail cache, cameras' embedded thumbnails) one request at a time
// inside hard limits it sets on itself before it reads the first request, so that whatever a file
// makes a decoder do costs at most this process. The program kills it when it takes too long and
// starts another; see platform/PictureProtocol.h for what passes between them.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "decoder/Decode.h"

namespace {

using namespace PictureProtocol;

// The address space the decoders may use above what the helper holds once it is ready.
constexpr rlim_t HeadroomBytes = rlim_t(QvPicture::AllocationLimitMB) * 1024 * 1024;
constexpr rlim_t OpenFiles = 16;
constexpr int ExitBadRequest = 4;

bool readAll(void* into, size_t n) {
    auto* p = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t got = ::read(STDIN_FILENO, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

void writeAll(const void* from, size_t n) {
    auto* p = static_cast<const char*>(from);
    while (n > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) _exit(0);   // the program has gone
        p += put;
        n -= size_t(put);
    }
}

quint32 cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return quint32((u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000);
}

// Loads every image format's plugin now, while files may still be opened and mapped: a decode
// under the limits finds its decoder already there. A small JPEG and PNG are decoded too, so the
// first cells of a strip do not pay for the decoders' first use.
void loadPlugins() {
    // An empty file is no picture to any reader: what they say about it is not worth showing.
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    QImage sample(64, 48, QImage::Format_RGB32);
    sample.fill(Qt::gray);
    for (const char* format : {"jpeg", "png"}) {
        QBuffer encoded;
        encoded.open(QIODevice::ReadWrite);
        sample.save(&encoded, format);
        encoded.seek(0);
        QImageReader reader(&encoded, format);
        reader.setScaledSize(QSize(16, 12));
        reader.read();
    }
    qInstallMessageHandler(before);
}

qint64 addressSpace() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    return statm.readLine().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

bool setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit l{soft, hard};
    return setrlimit(resource, &l) == 0;
}

void setLimits() {
    const qint64 base = addressSpace();
    if (base <= 0 || !setLimit(RLIMIT_AS, rlim_t(base) + HeadroomBytes, rlim_t(base) + HeadroomBytes) ||
        !setLimit(RLIMIT_CPU, RequestCpuSeconds, LifetimeCpuSeconds) || !setLimit(RLIMIT_CORE, 0, 0) ||
        !setLimit(RLIMIT_FSIZE, 0, 0) || !setLimit(RLIMIT_NOFILE, OpenFiles, OpenFiles))
        _exit(ExitBadRequest);
    // With no file size allowed, a decoder's warning to a standard error that is a file fails
    // quietly instead of ending the helper.
    signal(SIGXFSZ, SIG_IGN);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}

// Each request gets its own processor time: the soft limit moves to what has been used plus a
// request's share (a helper could move it back up, never past the hard limit).
void budgetRequest() {
    const rlim_t used = cpuMs() / 1000;
    setLimit(RLIMIT_CPU, std::min<rlim_t>(LifetimeCpuSeconds, used + RequestCpuSeconds), LifetimeCpuSeconds);
}

// A test-only fault: QV_PICTURE_HELPER_FAULT="abort:NAME" or "kill:NAME" makes the helper abort,
// or be killed, when it is asked for a file named NAME.
void faultFor(const QString& file) {
    static const QByteArray fault = qgetenv("QV_PICTURE_HELPER_FAULT");
    if (fault.isEmpty()) return;
    const qsizetype colon = fault.indexOf(':');
    if (QFileInfo(file).fileName() != QString::fromLocal8Bit(fault.mid(colon + 1))) return;
    if (fault.startsWith("abort:")) std::abort();
    if (fault.startsWith("kill:")) raise(SIGKILL);
}

// Pixels go as they are unless they need a colour table or more than 32 bits: those are turned
// into 32-bit pixels, so the program reads only formats it can size from width and height.
// Rows are laid out as a new image of the size lays them out, which the program checks.
QImage plain(const QImage& image) {
    if (image.isNull()) return image;
    if (image.colorCount() > 0 || image.depth() > 32 || image.depth() < 8)
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.bytesPerLine() != qsizetype((image.width() * image.depth() + 31) / 32) * 4) return image.copy();
    return image;
}

void serve(const Request& r, const QString& file) {
    bool staged = false;
    const Decoder::StageFn stage = [&staged](const QSize& stored) {
        if (staged) return;
        staged = true;
        Stage s;
        s.storedWidth = stored.isValid() ? stored.width() : 0;
        s.storedHeight = stored.isValid() ? stored.height() : 0;
        writeAll(&s, sizeof s);
    };
    const QSize box(r.boxWidth, r.boxHeight);
    Answer a;
    QImage image;
    QByteArray reason;
    switch (r.kind) {
        case Probe:
            a.status = Decoder::Probe(file, stage) ? Ok : Unreadable;
            break;
        case Read:
            image = Decoder::Read(file, box, r.flags & Enlarge, stage);
            a.status = image.isNull() ? Unreadable : Ok;
            break;
        case Thumb: {
            Decoder::Thumb t = Decoder::MakeThumb(file, box, r.flags & Enlarge, r.flags & Cache, r.flags & MayDecode, stage);
            image = t.image;
            a.status = t.status;
            a.cacheSide = t.cacheSide;
            a.targetWidth = t.target.width();
            a.targetHeight = t.target.height();
            break;
        }
    }
    if (a.status == Unreadable) reason = "the file is missing, not a picture, or refused";
    stage(QSize());
    image = plain(image);
    if (!image.isNull()) {
        a.width = image.width();
        a.height = image.height();
        a.bytesPerLine = int(image.bytesPerLine());
        a.format = int(image.format());
    }
    a.cpuMs = cpuMs();
    a.reasonBytes = quint32(reason.size());
    writeAll(&a, sizeof a);
    writeAll(reason.constData(), size_t(reason.size()));
    if (!image.isNull()) writeAll(image.constBits(), size_t(image.sizeInBytes()));
}

}  // namespace

int main(int argc, char** argv) {
    // One arena: every thread's own arena would reserve address space the limit counts.
    mallopt(M_ARENA_MAX, 1);
    std::set_new_handler([] { _exit(ExitLimit); });
    QCoreApplication app(argc, argv);
    loadPlugins();
    setLimits();
    writeAll(&ReadyMagic, sizeof ReadyMagic);
    for (;;) {
        Request r;
        if (!readAll(&r, sizeof r)) return 0;   // the program has ended, or let this helper go
        if (r.magic != RequestMagic || r.kind < Probe || r.kind > Thumb || r.pathBytes == 0 ||
            r.pathBytes > MaxPathBytes || r.boxWidth < 0 || r.boxHeight < 0 || r.boxWidth > MaxBoxSide ||
            r.boxHeight > MaxBoxSide)
            return ExitBadRequest;
        QByteArray path(qsizetype(r.pathBytes), Qt::Uninitialized);
        if (!readAll(path.data(), size_t(path.size()))) return ExitBadRequest;
        const qsizetype nul = path.indexOf('\0');
        if (nul >= 0 && !(r.flags & Cache)) return ExitBadRequest;
        // The desktop's cache is where the program has it.
        if (nul >= 0) qputenv("XDG_CACHE_HOME", path.mid(nul + 1));
        const QString file = QFile::decodeName(nul >= 0 ? path.left(nul) : path);
        budgetRequest();
        faultFor(file);
        serve(r, file);
    }
}
