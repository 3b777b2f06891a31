// quorvane-picture: the program's picture helper. It decodes picture files from outside (media,
// picked files, the desktop's thumbnail cache, cameras' embedded thumbnails) one request at a time.
// Before it reads the first request it loads the readers of the formats an office files, sets hard
// limits on itself and installs a seccomp filter: from then on it reads the descriptors the
// program hands it and writes its answers to its socket, and can open, connect, write, truncate,
// delete or signal nothing else. Whatever a file makes a decoder do costs at most this process.
// Each request is bounded by the processor time it uses (SIGXCPU when it passes RequestCpuMs);
// see platform/PictureProtocol.h for what passes between the program and the helper.
//
// Arguments (the program's): --parent PID --nice N --start K. The helper ends with its parent
// (PR_SET_PDEATHSIG), runs at nice N, and K numbers the program's starts of helpers.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <new>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "decoder/Decode.h"

namespace {

using namespace PictureProtocol;

constexpr rlim_t HeadroomBytes = rlim_t(HeadroomMB) * 1024 * 1024;
constexpr rlim_t OpenFiles = 16;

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

// Reads a request's fixed part and the descriptors that come with it (at most MaxDescriptors;
// count set to how many came). The descriptors arrive with the request's first byte.
bool readRequest(Request& r, int* fds, int& count) {
    count = 0;
    auto* p = reinterpret_cast<char*>(&r);
    size_t n = sizeof r;
    while (n > 0) {
        iovec io{p, n};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (MaxDescriptors + 1))];
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(STDIN_FILENO, &m, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const int k = int((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            for (int i = 0; i < k; ++i) {
                int fd;
                memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (count < MaxDescriptors) fds[count++] = fd;
                else ::close(fd);
            }
        }
        // More descriptors than a request holds were cut off: no program sends those.
        if (m.msg_flags & MSG_CTRUNC) return false;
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
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return quint32(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

// A picture of each format, decoded once now, while files may still be opened and mapped: a
// decode under the filter finds its reader already loaded and set up. Only the readers of the
// formats an office files are loaded (PNG and BMP are built into Qt; JPEG, GIF, WebP and TIFF are
// plugins), never every format installed.
void loadPlugins() {
    QImage sample(64, 48, QImage::Format_RGB32);
    sample.fill(Qt::gray);
    // A 1 x 1 GIF: Qt writes none.
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00"
                              "\x01\x00\x00\x02\x02\x44\x01\x00;";
    for (const char* format : {"jpeg", "png", "bmp", "tiff", "webp", "gif"}) {
        QByteArray bytes;
        if (qstrcmp(format, "gif") == 0) {
            bytes = QByteArray(gif, sizeof gif - 1);
        } else {
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QImageWriter(&out, format).write(sample);
        }
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        Decoder::Read(in, QSize(16, 12), false);
    }
    // Large pictures are scaled and converted on Qt's threads: those are started now too.
    const QImage warm = QImage(1024, 1024, QImage::Format_ARGB32).scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Q_UNUSED(warm);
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

timer_t requestTimer;

// Set after the readers are loaded, so that the address space limit sits above what they hold.
void setLimits() {
    const qint64 base = addressSpace();
    sigevent e{};
    e.sigev_notify = SIGEV_SIGNAL;
    e.sigev_signo = SIGXCPU;
    if (base <= 0 || !setLimit(RLIMIT_AS, rlim_t(base) + HeadroomBytes, rlim_t(base) + HeadroomBytes) ||
        !setLimit(RLIMIT_CPU, LifetimeCpuSeconds, LifetimeCpuSeconds) || !setLimit(RLIMIT_CORE, 0, 0) ||
        !setLimit(RLIMIT_FSIZE, 0, 0) || !setLimit(RLIMIT_NOFILE, OpenFiles, OpenFiles) ||
        timer_create(CLOCK_PROCESS_CPUTIME_ID, &e, &requestTimer) != 0)
        _exit(ExitBadRequest);
    // SIGXCPU ends the helper (its default): the program reads that status as the processor budget.
    signal(SIGXCPU, SIG_DFL);
    signal(SIGXFSZ, SIG_IGN);
}

// The processor time a request may use, counted from now.
void budgetRequest(int ms) {
    itimerspec t{};
    t.it_value.tv_sec = ms / 1000;
    t.it_value.tv_nsec = long(ms % 1000) * 1'000'000;
    timer_settime(requestTimer, 0, &t, nullptr);
}

// What decoding needs, and no more. A call outside the list fails with EPERM: the decoder that
// made it gives up and the file shows the type's picture (its fault: a reader of an office format
// that needs a refused call is seen by the helper's tests, which run under this filter). Refused
// among others: open/openat, socket/connect, truncate/ftruncate, rename, unlink, execve, ptrace,
// signals to other processes, and shared writable mappings.
void confine() {
    scmp_filter_ctx f = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!f) _exit(ExitBadRequest);
    const auto allow = [f](int call) { return seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 0) == 0; };
    bool ok = true;
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(recvmsg),
                     SCMP_SYS(recvfrom), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(close), SCMP_SYS(fcntl),
                     SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(mprotect), SCMP_SYS(madvise),
                     SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
                     SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(sched_yield), SCMP_SYS(getrusage),
                     SCMP_SYS(timer_settime), SCMP_SYS(timer_gettime), SCMP_SYS(rt_sigreturn),
                     SCMP_SYS(rt_sigprocmask), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getpid),
                     SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getrandom), SCMP_SYS(sched_getaffinity),
                     SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(restart_syscall), SCMP_SYS(membarrier),
                     // A thread Qt starts makes its event dispatcher's wake-up descriptor: anonymous,
                     // it reaches nothing (refused, the thread's start fails and the decode with it).
                     SCMP_SYS(eventfd2)})
        ok = ok && allow(call);
    // Writing only to the socket (and the standard error, which is /dev/null).
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO)) == 0;
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)) == 0;
    // fstat by descriptor (glibc asks with an empty path).
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(statx), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    // Private mappings of anything; shared ones only without writing.
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_SHARED, 0)) == 0;
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_WRITE, 0)) == 0;
    // Qt scales and converts large pictures on threads of its own: threads, never processes.
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    // clone3's flags lie in memory the filter cannot read: glibc falls back to clone.
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    // Signals only to itself (abort, a thread's wake-up).
    const pid_t self = getpid();
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self))) == 0;
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self))) == 0;
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 0) == 0;
    if (!ok || seccomp_load(f) != 0) _exit(ExitBadRequest);
    seccomp_release(f);
}

// Test-only faults, chosen by QV_PICTURE_HELPER_FAULT="KIND:NAME", NAME being the file's name the
// program sends only while that variable is set (the helper has no file names otherwise):
//   abort, kill   the helper aborts, or is killed, on the file;
//   stall         sleeps 3 s in the decode without using the processor (late, not failed);
//   hang          sleeps until the watchdog ends it;
//   spin          uses the processor until its budget ends it;
//   spend         uses 3 s of processor time, then decodes as usual;
//   old           reports that it has used nearly its lifetime's processor time;
//   alloc=MB      allocates MB megabytes, then decodes as usual (the file's name is NAME);
//   escape        tries what the filter refuses (see escape()), then decodes as usual;
//   busy          starts threads that keep working after the answer (a killed helper's main
//                 thread is then a zombie for a while before the process is gone);
// and "start:K": the helper of the program's K-th start ends before it is ready.
QByteArray faultKind(const QByteArray& name) {
    static const QByteArray fault = qgetenv("QV_PICTURE_HELPER_FAULT");
    const qsizetype colon = fault.indexOf(':');
    if (colon < 0 || name.isEmpty() || fault.mid(colon + 1) != name) return {};
    return fault.left(colon);
}

void spin(quint32 ms) {
    const quint32 until = cpuMs() + ms;
    volatile quint64 n = 0;
    while (ms == 0 || cpuMs() < until) n = n + 1;
}

// Each of these is refused by the filter (or by the descriptor being read-only); the test that
// asks for it checks that nothing happened.
void escape(int picture) {
    const QByteArray key = qgetenv("QV_PICTURE_ESCAPE_KEY");
    char buffer[256];
    const int k = ::open(key.constData(), O_RDONLY);
    if (k >= 0) writeAll(buffer, size_t(std::max<ssize_t>(0, ::read(k, buffer, sizeof buffer))));
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(qEnvironmentVariableIntValue("QV_PICTURE_ESCAPE_PORT")));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) (void)!::write(s, "stolen", 6);
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(picture);
    (void)!::truncate(self.constData(), 0);
    (void)!::ftruncate(picture, 0);
    ::unlink(self.constData());
    const int writable = ::open(self.constData(), O_RDWR);
    (void)!::write(writable, "overwritten", 11);
    for (int fd : {picture, writable}) {
        void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) memcpy(map, "overwritten", 11);
    }
    ::kill(getppid(), SIGKILL);
    ::rename(key.constData(), (key + ".moved").constData());
    ::unlink(key.constData());
}

void fault(const QByteArray& kind, int picture) {
    if (kind == "abort") std::abort();
    if (kind == "kill") raise(SIGKILL);
    if (kind == "stall") {
        timespec t{3, 0};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
    }
    if (kind == "hang")
        for (;;) {
            timespec t{3600, 0};
            nanosleep(&t, nullptr);
        }
    if (kind == "spin") spin(0);
    if (kind == "spend") spin(3000);
    if (kind.startsWith("alloc=")) {
        const size_t mb = size_t(kind.mid(6).toLongLong());
        void* volatile held = malloc(mb * 1024 * 1024);
        if (!held) _exit(ExitLimit);
        free(held);
    }
    if (kind == "escape") escape(picture);
    if (kind == "busy")
        for (int k = 0; k < 4; ++k)
            std::thread([] {
                std::vector<char> touched(16 << 20, 1);
                for (;;)
                    for (char& c : touched) c = char(c + 1);
            }).detach();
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

// A descriptor the program handed over, read as a file; closed with it.
struct Handed {
    QFile file;
    explicit Handed(int fd) {
        if (fd >= 0) file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    QIODevice* device() { return file.isOpen() ? &file : nullptr; }
};

void serve(const Request& r, QIODevice& picture, const Decoder::CacheFiles* cache, quint32 extraCpuMs) {
    bool staged = false;
    bool granted = false;
    bool refused = false;
    // The memory the helpers' decodes hold together is the program's to share: a decode that
    // needs more than FreeMB waits for its grant, and one refused is not begun.
    const Decoder::StageFn stage = [&staged, &granted, &refused](const QSize& stored, quint32 needMB) {
        if (staged) return !refused;
        staged = true;
        Stage s;
        s.storedWidth = stored.isValid() ? stored.width() : 0;
        s.storedHeight = stored.isValid() ? stored.height() : 0;
        s.needMB = needMB;
        writeAll(&s, sizeof s);
        if (needMB <= FreeMB) return true;
        Grant g;
        if (!readAll(&g, sizeof g)) _exit(0);   // the program has gone
        if (g.magic != GrantMagic) _exit(ExitBadRequest);
        refused = g.grantMB < needMB;
        granted = !refused;
        return granted;
    };
    const QSize box(r.boxWidth, r.boxHeight);
    Answer a;
    QImage image;
    QByteArray reason;
    switch (r.kind) {
        case Probe:
            a.status = Decoder::Probe(picture, stage) ? Ok : Unreadable;
            break;
        case Read:
            image = Decoder::Read(picture, box, r.flags & Enlarge, stage);
            a.status = image.isNull() ? Unreadable : Ok;
            break;
        case Thumb: {
            Decoder::Thumb t = Decoder::MakeThumb(picture, box, r.flags & Enlarge, cache, r.flags & MayDecode, stage);
            image = t.image;
            a.status = t.status;
            a.cacheSide = t.cacheSide;
            a.targetWidth = t.target.width();
            a.targetHeight = t.target.height();
            break;
        }
    }
    // A granted decode's memory goes back to the system before its answer releases the grant:
    // freed, it would otherwise stay with this helper's heap, beyond what the program counts.
    if (granted) malloc_trim(0);
    if (refused) {
        a = Answer{};
        a.status = TooLarge;
        image = QImage();
        reason = "no memory granted for its decode now";
    } else if (a.status == Unreadable) {
        reason = "not a picture of an office format, damaged, or refused";
    }
    stage(QSize(), 0);
    image = plain(image);
    if (!image.isNull()) {
        a.width = image.width();
        a.height = image.height();
        a.bytesPerLine = int(image.bytesPerLine());
        a.format = int(image.format());
    }
    a.cpuMs = cpuMs() + extraCpuMs;
    a.reasonBytes = quint32(reason.size());
    writeAll(&a, sizeof a);
    writeAll(reason.constData(), size_t(reason.size()));
    if (!image.isNull()) writeAll(image.constBits(), size_t(image.sizeInBytes()));
}

QByteArray argument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], name) == 0) return argv[i + 1];
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Ends with the program however it ends: the signal comes when the program's thread that
    // started this helper (one that lives as long as the program) ends; a program that ended
    // before the request took effect is seen by the parent's change.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t parent = pid_t(argument(argc, argv, "--parent").toLongLong());
    if (parent <= 0 || getppid() != parent) return 0;
    // Chosen by the program: strip work runs below the window's own requests. Before any thread
    // is started, so Qt's threads run at it too.
    const QByteArray nice = argument(argc, argv, "--nice");
    if (!nice.isEmpty()) setpriority(PRIO_PROCESS, 0, nice.toInt());
    const QByteArray start = argument(argc, argv, "--start");
    if (!start.isEmpty() && faultKind(start) == "start") return 1;

    // One arena: every thread's own arena would reserve address space the limit counts.
    mallopt(M_ARENA_MAX, 1);
    std::set_new_handler([] { _exit(ExitLimit); });
    // What the decoders say about a file is no one's business: the program's standard error never
    // sees it (this process's is /dev/null as well).
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Qt's own event dispatcher: GLib's ends the process (SIGTRAP) when a call it needs is refused.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    loadPlugins();
    setLimits();
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    confine();
    Ready ready;
    ready.startCpuMs = cpuMs();
    ready.confinement = Whole;
    writeAll(&ready, sizeof ready);
    for (;;) {
        Request r;
        int fds[MaxDescriptors];
        int count = 0;
        if (!readRequest(r, fds, count)) return 0;   // the program has ended, or let this helper go
        const int expected = 1 + ((r.caches & CacheNormal) ? 1 : 0) + ((r.caches & CacheLarge) ? 1 : 0);
        if (r.magic != RequestMagic || r.kind < Probe || r.kind > Thumb || count != expected ||
            r.textBytes > MaxTextBytes || r.boxWidth < 0 || r.boxHeight < 0 || r.boxWidth > MaxBoxSide ||
            r.boxHeight > MaxBoxSide || (r.caches & ~(CacheNormal | CacheLarge)) || (r.caches && !(r.flags & Cache)))
            return ExitBadRequest;
        QByteArray text(qsizetype(r.textBytes), Qt::Uninitialized);
        if (!readAll(text.data(), size_t(text.size()))) return ExitBadRequest;
        const qsizetype nul = text.indexOf('\0');
        const QByteArray keys = nul >= 0 ? text.left(nul) : text;
        const QByteArray kind = nul >= 0 ? faultKind(text.mid(nul + 1)) : QByteArray();

        int at = 0;
        Handed picture(fds[at++]);
        Handed normal((r.caches & CacheNormal) ? fds[at++] : -1);
        Handed large((r.caches & CacheLarge) ? fds[at++] : -1);
        Decoder::CacheFiles cache;
        cache.normal = normal.device();
        cache.large = large.device();
        const qsizetype newline = keys.indexOf('\n');
        cache.uri = QString::fromUtf8(keys.left(newline));
        cache.mtime = newline >= 0 ? QString::fromLatin1(keys.mid(newline + 1)) : QString();
        if (!picture.device()) return ExitBadRequest;

        budgetRequest(RequestCpuMs);
        fault(kind, fds[0]);
        serve(r, *picture.device(), (r.flags & Cache) ? &cache : nullptr, kind == "old" ? RetireCpuMs : 0);
        budgetRequest(0);
    }
}
