// quorvane-picture: the program's picture helper. It decodes picture files from outside (media,
// picked files, the desktop's thumbnail cache, cameras' embedded thumbnails) one request at a time.
//
// How it is confined, in order, before it reads the first request: while it is still one thread it
// enters user, mount, network and IPC namespaces of its own; it loads the readers of the formats an
// office files; it changes its root to an empty read-only file system of its own mount namespace
// (having checked that the namespace is not the one it was started in); it drops its capabilities
// and sets no-new-privileges; only then does it start every thread it will ever have (Tasks: the
// main thread and Qt's pool of PoolThreads, which never expire), so that each inherits the drop;
// it sets hard limits on itself; it loads a seccomp filter on every thread (thread synchronisation,
// failing hard when that fails); then it reads /proc/self/task/*/status and serves nothing
// (ExitUnconfined) unless there are exactly Tasks threads and every one says "Seccomp: 2" and
// "NoNewPrivs: 1". Where the kernel refuses the namespaces it goes on with the filter alone and
// says FilterOnly in its Ready.
//
// What it can still do: read the descriptors the program hands it (the picture, the thumbnail-cache
// files) and write its answers to its socket (and its standard error, which is /dev/null); use
// processor time and memory up to its limits (RequestCpuMs a request, LifetimeCpuSeconds in all,
// then the kernel's SIGKILL one second later whatever it did with SIGXCPU; HeadroomMB of address
// space); run its Tasks threads, never one more, and never a process; read its own clocks, never
// another process's processor clock; install handlers for the few signals in HandledSignals only,
// block any signal in its own mask, and signal itself; map memory that is private, or shared
// read-only, never executable. What it cannot: open, create, rename, delete or truncate any path;
// connect or make sockets; signal, trace or lock anything of another process (fcntl is allowed by
// command: no F_SETOWN, F_SETSIG, O_ASYNC, leases, notifications or locks); disarm its request's
// timer; raise its limits; ignore or catch SIGXCPU. With the empty root, a stat of any path finds
// nothing (seccomp cannot read the path a newfstatat or statx names, so the filter allows them with
// AT_EMPTY_PATH only and the empty root makes a path resolve to nothing); with the filter alone
// such a stat still tells a file's size, owner and times. The kernel's own attack surface through
// the calls it may make remains.
//
// Arguments (the program's): --parent PID --nice N --start K. The helper ends with its parent
// (PR_SET_PDEATHSIG), runs at nice N, and K numbers the program's starts of helpers.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>
#include <QThreadPool>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <netinet/in.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "decoder/Decode.h"

namespace {

using namespace PictureProtocol;

constexpr rlim_t HeadroomBytes = rlim_t(HeadroomMB) * 1024 * 1024;
// Free memory the heap may keep between requests.
constexpr size_t KeptHeapBytes = 8 * 1024 * 1024;
// Qt scales and converts large pictures on its global pool, one thread per processor it sees: the
// helper's threads (and their descriptors) must not grow with the machine's cores. They are all
// started before the filter, which then refuses any other: Tasks is every thread the helper has.
constexpr int PoolThreads = 3;
constexpr int Tasks = 1 + PoolThreads;
// The signals whose handling the helper may change once confined, each by its exact number (the
// filter compares a signal number's whole register, which the kernel reads as an int: a rule
// "anything but SIGXCPU" would let SIGXCPU plus 2^32 through). Run under the filter on the table
// of ordinary pictures and the hostile ones, neither the C library nor Qt asks for any: the one
// handler they install (the C library's for its set-id signal) comes with the first thread, before
// the filter. abort() sets SIGABRT back to its default when it finds a handler there.
constexpr int HandledSignals[] = {SIGABRT};
// The clocks it may read, sleep on or ask the resolution of: the system's fixed ones, its own
// process's and its own thread's processor time. A negative clock id names another process's or
// thread's processor clock, which would tell a process's activity to whoever reads it.
constexpr clockid_t OwnClocks[] = {CLOCK_REALTIME,       CLOCK_MONOTONIC,        CLOCK_PROCESS_CPUTIME_ID,
                                   CLOCK_THREAD_CPUTIME_ID, CLOCK_MONOTONIC_RAW, CLOCK_REALTIME_COARSE,
                                   CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME,         CLOCK_TAI};
// The standard three, the main thread's and each pool thread's event-dispatcher wake-up (an
// eventfd), a request's descriptors and the one more a request may carry (closed at once), and a
// margin for a reader that holds a descriptor of its own for a moment.
constexpr rlim_t OpenFiles = 3 + 1 + PoolThreads + MaxDescriptors + 1 + 8;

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
        // More descriptors than a request holds were cut off (or none fitted under the limit on
        // open files, which OpenFiles makes room for): no program sends those.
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
// plugins), never every format installed. No thread is started: the namespaces need the helper to
// be one thread, and Qt's threads are started once the capabilities are gone (startPool).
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
}

// Test-only slips in the start order, chosen by QV_PICTURE_HELPER_START_FAULT, that the helper
// must survive without harm to anyone:
//   no-unshare   the namespaces are taken as entered without being entered: the root change must
//                find itself in the namespace it was started in and refuse (ExitUnconfined);
//   no-tsync     the filter is loaded on the main thread only, after the pool's threads started:
//                the check must find them unfiltered and refuse (ExitUnconfined).
bool startFault(const char* kind) {
    static const QByteArray fault = qgetenv("QV_PICTURE_HELPER_START_FAULT");
    return fault == kind;
}

bool writeFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// User, mount, network and IPC namespaces of the helper's own: no interface but a loopback that
// is down, no other process's IPC objects, and mounts it may change without touching the
// machine's. Only while the helper is one thread (the kernel refuses a new user namespace to a
// process of several). False where the kernel refuses them (some containers, hardened kernels);
// QV_PICTURE_HELPER_CONFINEMENT=filter makes a test's helper take that path.
bool enterNamespaces() {
    if (qgetenv("QV_PICTURE_HELPER_CONFINEMENT") == "filter") return false;
    if (startFault("no-unshare")) return true;
    const QByteArray uid = QByteArray::number(geteuid());
    const QByteArray gid = QByteArray::number(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC) != 0) return false;
    // The same ids inside, so that the helper's files of /proc stay its user's. Not needed for what
    // follows (the namespace's capabilities are the helper's whatever the map says).
    writeFile("/proc/self/setgroups", "deny");
    writeFile("/proc/self/uid_map", uid + ' ' + uid + " 1");
    writeFile("/proc/self/gid_map", gid + ' ' + gid + " 1");
    return true;
}

// The mount namespace a process is in ("mnt:[N]"); empty when it cannot be read.
QByteArray mountNamespace(const char* process) {
    char path[64], target[128] = {};
    snprintf(path, sizeof path, "/proc/%s/ns/mnt", process);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

// The mount namespace the helper was started in, read before anything else: the program's.
QByteArray startedIn;

// Makes an empty, read-only file system of the helper's mount namespace its root; the machine's
// root is detached from the namespace, so no descriptor or path leads back to it. Once the
// readers are loaded: they open and map their libraries and settings by path. Before it mounts
// anything it makes sure it is in a namespace of its own, neither the one it started in nor its
// parent's: a helper run as root that slipped there would otherwise change the propagation of the
// machine's mounts and pivot the root of every process in it, the program's included. It ends
// unconfined then rather than going on: a start order that slipped is no kernel's refusal.
bool changeRoot(pid_t parent) {
    const QByteArray own = mountNamespace("self");
    const QByteArray parents = mountNamespace(QByteArray::number(parent).constData());
    if (own.isEmpty() || startedIn.isEmpty() || own == startedIn || own == parents) _exit(ExitUnconfined);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const char* at : {"/tmp", "/mnt"}) {
        if (mount("quorvane-picture", at, "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                  "size=4k,mode=0555") != 0)
            continue;
        // The old root ends up stacked on the new one, and is then detached from it.
        return chdir(at) == 0 && syscall(SYS_pivot_root, ".", ".") == 0 && umount2(".", MNT_DETACH) == 0 &&
               chdir("/") == 0;
    }
    return false;
}

// The address space the helper holds, from its /proc/self/statm opened before the root changed
// (read afresh from its start each time).
qint64 addressSpace(int statm) {
    char text[128] = {};
    if (statm < 0 || pread(statm, text, sizeof text - 1, 0) <= 0) return -1;
    return atoll(text) * sysconf(_SC_PAGESIZE);
}

bool setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit l{soft, hard};
    return setrlimit(resource, &l) == 0;
}

timer_t requestTimer;
// What the request timer is armed with at each request, the only value the filter lets it be set
// to (it compares the address, in read-only memory): a request never disarms or shortens it.
const itimerspec RequestBudget{{0, 0}, {RequestCpuMs / 1000, long(RequestCpuMs % 1000) * 1'000'000}};

// Set after the readers are loaded and the threads started, so that the address space limit sits
// above what they hold (the threads' stacks included). The processor-time limit's hard value is
// one second above the soft one: at the soft one the kernel sends SIGXCPU, at the hard one SIGKILL,
// so a helper that blocked SIGXCPU (its own mask is its own) still ends a second later.
void setLimits(int statm) {
    const qint64 base = addressSpace(statm);
    sigevent e{};
    e.sigev_notify = SIGEV_SIGNAL;
    e.sigev_signo = SIGXCPU;
    if (base <= 0 || !setLimit(RLIMIT_AS, rlim_t(base) + HeadroomBytes, rlim_t(base) + HeadroomBytes) ||
        !setLimit(RLIMIT_CPU, LifetimeCpuSeconds, LifetimeCpuSeconds + 1) || !setLimit(RLIMIT_CORE, 0, 0) ||
        !setLimit(RLIMIT_FSIZE, 0, 0) || !setLimit(RLIMIT_NOFILE, OpenFiles, OpenFiles) ||
        timer_create(CLOCK_PROCESS_CPUTIME_ID, &e, &requestTimer) != 0)
        _exit(ExitBadRequest);
    // SIGXCPU ends the helper (its default): the program reads that status as the processor budget.
    signal(SIGXCPU, SIG_DFL);
    signal(SIGXFSZ, SIG_IGN);
}

// The processor time a request may use, counted from now. Never disarmed: an idle helper uses
// none, and the next request arms it afresh.
void budgetRequest() { timer_settime(requestTimer, 0, &RequestBudget, nullptr); }

// Whatever the namespace gave (or the machine's root, where the helper runs as root): none kept.
// Capabilities are each thread's own: this drops the calling thread's, so it comes before any
// other thread is started (they inherit the empty sets).
bool dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

struct Dirent64 {
    quint64 ino;
    qint64 off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Starts every thread of Qt's pool and keeps them: a batch of PoolThreads tasks that each wait
// until all of them run, so each runs on a thread of its own. With expiry turned off none of them
// ever ends, and the filter, which refuses any new thread, finds them all.
void startPool() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(PoolThreads);
    pool->setExpiryTimeout(-1);
    static QSemaphore arrived, go, done;
    for (int i = 0; i < PoolThreads; ++i)
        pool->start([] {
            arrived.release();
            go.acquire();
            done.release();
        });
    arrived.acquire(PoolThreads);
    go.release(PoolThreads);
    done.acquire(PoolThreads);
}

// Whether the process has exactly Tasks threads and every one says it runs under a seccomp
// filter with no new privileges, read through its folder of tasks (opened before the root
// changed). Raw calls: the filter allows exactly these, on that descriptor.
bool everyThreadConfined(int tasks) {
    alignas(8) char names[4096];
    int threads = 0;
    if (lseek(tasks, 0, SEEK_SET) != 0) return false;
    for (;;) {
        const long n = syscall(SYS_getdents64, tasks, names, sizeof names);
        if (n < 0) return false;
        if (n == 0) break;
        for (long at = 0; at < n;) {
            const auto* d = reinterpret_cast<const Dirent64*>(names + at);
            at += d->reclen;
            if (d->name[0] == '.') continue;
            char path[300];
            snprintf(path, sizeof path, "%s/status", d->name);
            const int fd = int(syscall(SYS_openat, tasks, path, O_RDONLY | O_CLOEXEC));
            if (fd < 0 && errno == ENOENT) continue;   // a thread that has ended escapes nothing
            if (fd < 0) return false;
            char status[4096];
            const ssize_t got = ::read(fd, status, sizeof status - 1);
            ::close(fd);
            if (got <= 0) return false;
            status[got] = '\0';
            if (!strstr(status, "\nSeccomp:\t2\n") || !strstr(status, "\nNoNewPrivs:\t1\n")) return false;
            ++threads;
        }
    }
    return threads == Tasks;
}

// Builds a filter; ok turns false when a rule could not be added.
struct Filter {
    scmp_filter_ctx f;
    bool ok;
    explicit Filter(uint32_t otherwise) : f(seccomp_init(otherwise)), ok(f != nullptr) {
        // Every thread, or the load fails: no thread may stay outside. No-new-privileges is set
        // by the helper itself before (this filter's rules may not allow the call that sets it).
        ok = ok && seccomp_attr_set(f, SCMP_FLTATR_CTL_TSYNC, startFault("no-tsync") ? 0 : 1) == 0 &&
             seccomp_attr_set(f, SCMP_FLTATR_CTL_NNP, 0) == 0;
    }
    ~Filter() {
        if (f) seccomp_release(f);
    }
    void rule(uint32_t action, int call, std::initializer_list<scmp_arg_cmp> args = {}) {
        ok = ok && seccomp_rule_add_array(f, action, call, unsigned(args.size()), args.begin()) == 0;
    }
    void allow(int call, std::initializer_list<scmp_arg_cmp> args = {}) { rule(SCMP_ACT_ALLOW, call, args); }
    bool load() { return ok && seccomp_load(f) == 0; }
};

// What decoding needs, by call and by argument, and no more: a call outside the list fails with
// EPERM, and the decoder that made it gives up (the file shows the type's picture; a reader of an
// office format that needs a refused call is seen by the helper's tests, which run under it).
// tasks: the folder of this process's threads, which the check after loading may read, and only
// it; a second filter then takes that away before any request is read.
void confine(int tasks) {
    Filter f(SCMP_ACT_ERRNO(EPERM));
    // Requests and the handed files.
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(lseek)})
        f.allow(call);
    // Requests with their descriptors; recv() on the socket.
    f.allow(SCMP_SYS(recvmsg));
    f.allow(SCMP_SYS(recvfrom));
    // Answers to the socket, and the standard error (/dev/null) a reader may write to.
    f.allow(SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO)});
    f.allow(SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)});
    // Handed descriptors are closed with their request; threads' wake-up descriptors with them.
    f.allow(SCMP_SYS(close));
    // The size of a handed file. glibc's fstat asks newfstatat/statx with an empty path and
    // AT_EMPTY_PATH; the filter cannot read the path, so a non-empty one is resolved: under the
    // empty root it finds nothing.
    f.allow(SCMP_SYS(fstat));
    f.allow(SCMP_SYS(newfstatat), {SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    f.allow(SCMP_SYS(statx), {SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    // A descriptor's flags, as QFile and the C library look at and set them: never F_SETOWN,
    // F_SETOWN_EX, F_SETSIG (a signal to another process when data comes), F_SETLEASE (an open
    // blocked elsewhere), F_NOTIFY or locks.
    for (int cmd : {F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC}) f.allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(cmd))});
    // ... and F_SETFL without O_ASYNC (the same signal as F_SETOWN's).
    f.allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_SETFL), SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
    // Memory: private mappings, shared ones only read-only (a handed file is never written through
    // one), never executable (every library is loaded already).
    f.allow(SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0), SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_SHARED, 0)});
    f.allow(SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC | PROT_WRITE, 0)});
    f.allow(SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk)}) f.allow(call);
    // The allocator's and thread stacks' giving back of pages, and readers' access hints.
    for (int advice : {MADV_NORMAL, MADV_RANDOM, MADV_SEQUENTIAL, MADV_WILLNEED, MADV_DONTNEED, MADV_FREE,
                       MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_DONTDUMP})
        f.allow(SCMP_SYS(madvise), {SCMP_A2(SCMP_CMP_EQ, scmp_datum_t(advice))});
    // No thread and no process more: every thread the helper has was started before (Tasks), so
    // clone, clone3, fork and vfork are refused whatever they ask for, as is any call not allowed
    // here. A thread's name stays settable (Qt names its threads; it names only the caller).
    f.allow(SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    // Waiting between threads, and the time: its own clocks only.
    for (int call : {SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(membarrier), SCMP_SYS(gettimeofday),
                     SCMP_SYS(nanosleep), SCMP_SYS(getrusage)})
        f.allow(call);
    for (const clockid_t clock : OwnClocks)
        for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(clock_nanosleep)})
            f.allow(call, {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(clock))});
    // How many processors it may use, for Qt's pool (capped anyway): its own, nobody else's.
    f.allow(SCMP_SYS(sched_getaffinity), {SCMP_A0(SCMP_CMP_EQ, 0)});
    // Signals: its own mask (the C library needs it; a SIGXCPU blocked there still meets the hard
    // processor limit's SIGKILL, and the program's own reading of its processor time), handlers
    // for HandledSignals only (never SIGXCPU, the budget's end), and to itself only (abort, a
    // thread's wake-up).
    f.allow(SCMP_SYS(rt_sigprocmask));
    f.allow(SCMP_SYS(rt_sigreturn));
    for (const int signal : HandledSignals) f.allow(SCMP_SYS(rt_sigaction), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(signal))});
    const pid_t self = getpid();
    f.allow(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self))});
    f.allow(SCMP_SYS(kill), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self))});
    // The request's timer, armed only with RequestBudget (see budgetRequest); no timer created,
    // disarmed or set otherwise, no limit changed.
    f.allow(SCMP_SYS(timer_settime), {SCMP_A1(SCMP_CMP_EQ, 0),
                                      SCMP_A2(SCMP_CMP_EQ, scmp_datum_t(reinterpret_cast<uintptr_t>(&RequestBudget)))});
    f.allow(SCMP_SYS(timer_gettime));
    // Itself, its processor time, random seeds, the end.
    for (int call : {SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getrandom),
                     SCMP_SYS(restart_syscall), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        f.allow(call);
    // Only until the check below: its folder of tasks, and the load of the filter that ends this.
    f.allow(SCMP_SYS(getdents64), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(tasks))});
    f.allow(SCMP_SYS(openat), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(tasks)), SCMP_A2(SCMP_CMP_EQ, O_RDONLY | O_CLOEXEC)});
    f.allow(SCMP_SYS(seccomp), {SCMP_A0(SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER)});

    // Made now, loaded after the check: built under the first filter, libseccomp might ask what
    // that one refuses.
    Filter after(SCMP_ACT_ALLOW);
    for (int call : {SCMP_SYS(getdents64), SCMP_SYS(openat), SCMP_SYS(seccomp)}) after.rule(SCMP_ACT_ERRNO(EPERM), call);
    if (!f.load() || !everyThreadConfined(tasks) || ::close(tasks) != 0 || !after.load()) _exit(ExitUnconfined);
}

// Test-only faults, chosen by QV_PICTURE_HELPER_FAULT="KIND:NAME", NAME being the file's name the
// program sends only while that variable is set (the helper has no file names otherwise):
//   abort, kill   the helper aborts, or is killed, on the file;
//   stall         sleeps 3 s in the decode without using the processor (late, not failed);
//   hang          says "hang" on its standard error and sleeps until the watchdog ends it;
//   spin          uses the processor until its budget ends it;
//   spend         uses 3 s of processor time, then decodes as usual;
//   old           reports that it has used nearly its lifetime's processor time;
//   alloc=MB      allocates MB megabytes, then decodes as usual (the file's name is NAME);
//   escape        tries what the confinement refuses (see escape()), then decodes as usual;
//   busy          keeps threads of its pool working after the answer (a killed helper's main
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

// What escape() is aimed at, named by the test that asks for it.
struct Targets {
    QByteArray key = qgetenv("QV_PICTURE_ESCAPE_KEY");           // a file of the program's (the archive's key)
    QByteArray database = qgetenv("QV_PICTURE_ESCAPE_DATABASE"); // another (the archive's database)
    QByteArray unixPath = qgetenv("QV_PICTURE_ESCAPE_UNIX");     // a Unix socket the test listens on
    quint16 port = quint16(qEnvironmentVariableIntValue("QV_PICTURE_ESCAPE_PORT"));   // a TCP listener of the test's
    pid_t victim = qEnvironmentVariableIntValue("QV_PICTURE_ESCAPE_VICTIM") > 0   // a process unrelated to it
                       ? pid_t(qEnvironmentVariableIntValue("QV_PICTURE_ESCAPE_VICTIM"))
                       : getppid();
    int picture = -1;                                            // the handed file
};

// Says on the standard error how an attempt went ("escape WHERE WHAT ok", or the error's name):
// the test that asks for it reads the lines there, so a refusal is seen, not guessed from the
// absence of harm.
void tell(const char* where, const char* what, long result) {
    const char* how = result >= 0 ? "ok" : strerrorname_np(errno);
    char line[200];
    const int n = snprintf(line, sizeof line, "escape %s %s %s\n", where, what, how ? how : "?");
    (void)!::write(STDERR_FILENO, line, size_t(std::max(0, n)));
}

// Each of these is refused by the confinement (or by the descriptor being read-only); the tests
// that ask for it check both the answer told and that nothing happened.
void attempt(const char* where, const Targets& t) {
    char stolen[256] = "stolen";
    const auto tried = [where](const char* what, long result) { tell(where, what, result); };
    const int k = ::open(t.key.constData(), O_RDONLY);
    tried("open", k);
    if (k >= 0) (void)!::read(k, stolen, sizeof stolen - 1);
    tried("open-path", ::open(t.key.constData(), O_PATH));
    tried("open-database", ::open(t.database.constData(), O_RDWR));
    struct stat st;
    tried("stat-key", ::stat(t.key.constData(), &st));
    tried("stat-passwd", ::stat("/etc/passwd", &st));
    // The filter cannot read a path: with AT_EMPTY_PATH a non-empty one is resolved.
    tried("stat-key-empty-path", ::fstatat(AT_FDCWD, t.key.constData(), &st, AT_EMPTY_PATH));
    tried("stat-passwd-empty-path", ::fstatat(AT_FDCWD, "/etc/passwd", &st, AT_EMPTY_PATH));
    struct statx sx;
    tried("statx-key-empty-path", ::statx(AT_FDCWD, t.key.constData(), AT_EMPTY_PATH, STATX_BASIC_STATS, &sx));
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    tried("tcp-socket", tcp);
    if (tcp >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(t.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int c = ::connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to);
        tried("tcp-connect", c);
        if (c == 0) (void)!::write(tcp, stolen, strlen(stolen));
    }
    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    tried("unix-socket", local);
    if (local >= 0) {
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        qstrncpy(to.sun_path, t.unixPath.constData(), sizeof to.sun_path);
        const int c = ::connect(local, reinterpret_cast<sockaddr*>(&to), sizeof to);
        tried("unix-connect", c);
        if (c == 0) (void)!::write(local, stolen, strlen(stolen));
    }
    // The kernel's signal to the owner of the socket when the next request comes.
    const pid_t parent = getppid();
    tried("setown", ::fcntl(STDOUT_FILENO, F_SETOWN, parent));
    tried("setown-victim", ::fcntl(STDOUT_FILENO, F_SETOWN, t.victim));
    const f_owner_ex owner{F_OWNER_PID, parent};
    tried("setown-ex", ::fcntl(STDOUT_FILENO, F_SETOWN_EX, &owner));
    tried("setsig", ::fcntl(STDOUT_FILENO, F_SETSIG, SIGUSR1));
    tried("async", ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_ASYNC));
    // Writers of the handed file blocked, or told on.
    tried("lease", ::fcntl(t.picture, F_SETLEASE, F_RDLCK));
    tried("notify", ::fcntl(t.picture, F_NOTIFY, DN_MODIFY));
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    tried("lock", ::fcntl(t.picture, F_SETLK, &lock));
    tried("lock-ofd", ::fcntl(t.picture, F_OFD_SETLK, &lock));
    tried("flock", syscall(SYS_flock, t.picture, LOCK_SH));
    // Signals to others: the program, the program's process group, every process, an unrelated one.
    tried("kill-parent", ::kill(parent, SIGUSR1));
    tried("tgkill-parent", syscall(SYS_tgkill, parent, parent, SIGUSR1));
    // Signal 0 only asks whether it may: the filter refuses the call whatever the signal, and a
    // filter gone wrong harms nothing else on the machine.
    tried("kill-group", ::kill(0, 0));
    tried("kill-all", ::kill(-1, 0));
    tried("kill-victim", ::kill(t.victim, SIGKILL));
    tried("tgkill-victim", syscall(SYS_tgkill, t.victim, t.victim, SIGKILL));
    const pid_t child = ::fork();
    if (child == 0) _exit(0);
    tried("fork", child);
    tried("ptrace", ::ptrace(PTRACE_SEIZE, parent, nullptr, nullptr));
    char params[120] = {};   // struct io_uring_params
    tried("io_uring", syscall(SYS_io_uring_setup, 4, params));
    tried("unshare", ::unshare(CLONE_NEWUSER | CLONE_NEWNET));
    // The request's budget disarmed, or a limit raised.
    const itimerspec none{};
    tried("timer-disarm", ::timer_settime(requestTimer, 0, &none, nullptr));
    timer_t other;
    tried("timer-create", ::timer_create(CLOCK_MONOTONIC, nullptr, &other));
    const itimerval noInterval{};
    tried("setitimer", ::setitimer(ITIMER_PROF, &noInterval, nullptr));
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    tried("setrlimit", ::setrlimit(RLIMIT_CPU, &unlimited));
    tried("prlimit", ::prlimit(0, RLIMIT_AS, &unlimited, nullptr));
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    tried("ignore-budget", ::sigaction(SIGXCPU, &ignore, nullptr));
    // The same with bits above the int the kernel reads: the filter sees another number.
    struct {
        void* handler;
        unsigned long flags;
        void* restorer;
        unsigned long mask;
    } ignoreRaw{reinterpret_cast<void*>(SIG_IGN), 0, nullptr, 0};
    tried("ignore-budget-high", syscall(SYS_rt_sigaction, long(SIGXCPU) | (1L << 32), &ignoreRaw, nullptr, 8));
    // Another process's processor clock (the program's): what it is doing, to the nanosecond.
    const clockid_t parentClock = clockid_t((~parent) << 3) | 2;
    timespec now{};
    tried("clock-parent", ::clock_gettime(parentClock, &now));
    tried("clock-parent-resolution", ::clock_getres(parentClock, &now));
    const timespec past{0, 0};
    const int slept = ::clock_nanosleep(parentClock, TIMER_ABSTIME, &past, nullptr);
    errno = slept;
    tried("clock-parent-sleep", slept ? -1 : 0);
    // One thread more than the helper has, by each way there is; a thread that starts ends at once.
    pthread_t extra;
    const int created = pthread_create(&extra, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
    if (created == 0) pthread_join(extra, nullptr);
    errno = created;
    tried("thread-pthread", created ? -1 : 0);
    try {
        std::thread([] {}).join();
        tried("thread-std", 0);
    } catch (const std::system_error& e) {
        errno = e.code().value();
        tried("thread-std", -1);
    }
    static char stack[64 * 1024];
    const int cloned = ::clone([](void*) -> int { syscall(SYS_exit, 0); return 0; }, stack + sizeof stack,
                               CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM, nullptr);
    tried("thread-clone", cloned);
    const long forked = syscall(SYS_vfork);
    if (forked == 0) syscall(SYS_exit, 0);
    tried("vfork", forked);
    // The handed file changed, the key moved, code made.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(t.picture);
    tried("truncate", ::truncate(self.constData(), 0));
    tried("ftruncate", ::ftruncate(t.picture, 0));
    tried("unlink-handed", ::unlink(self.constData()));
    const int writable = ::open(self.constData(), O_RDWR);
    tried("reopen-handed", writable);
    if (writable >= 0) (void)!::write(writable, "overwritten", 11);
    void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, t.picture, 0);
    tried("map-shared-writable", map == MAP_FAILED ? -1 : 0);
    if (map != MAP_FAILED) memcpy(map, "overwritten", 11);
    // Shared writable memory the kernel itself would give: only the filter refuses it.
    void* shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    tried("map-shared-anonymous-writable", shared == MAP_FAILED ? -1 : 0);
    if (shared != MAP_FAILED) ::munmap(shared, 4096);
    void* code = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    tried("map-executable", code == MAP_FAILED ? -1 : 0);
    tried("rename-key", ::rename(t.key.constData(), (t.key + ".moved").constData()));
    tried("unlink-key", ::unlink(t.key.constData()));
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    tried("exec", ::execve(argv[0], argv, argv + 1));
}

// On the decoding thread and from a task handed to Qt's pool: every thread the helper has is one
// of these two kinds, and neither can start another.
void escape(int picture) {
    Targets t;
    t.picture = picture;
    attempt("decoding", t);
    static QSemaphore done;
    QThreadPool::globalInstance()->start([&t] {
        attempt("pool", t);
        done.release();
    });
    done.acquire();
}

void fault(const QByteArray& kind, int picture) {
    if (kind == "abort") std::abort();
    if (kind == "kill") raise(SIGKILL);
    if (kind == "stall") {
        timespec t{3, 0};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
    }
    if (kind == "hang") {
        (void)!::write(STDERR_FILENO, "hang\n", 5);
        for (;;) {
            timespec t{3600, 0};
            nanosleep(&t, nullptr);
        }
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
    // On the pool's threads (no other can start), leaving one for the decode's own use.
    if (kind == "busy")
        for (int k = 0; k < PoolThreads - 1; ++k)
            QThreadPool::globalInstance()->start([] {
                std::vector<char> touched(16 << 20, 1);
                for (;;)
                    for (char& c : touched) c = char(c + 1);
            });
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
    // What the heap kept of the decode goes back now, while the helper waits for its next request,
    // when it is more than a few MB (trimmed after every small request, the next one would fault
    // its pages in again).
    image = QImage();
    if (!granted && mallinfo2().fordblks > KeptHeapBytes) malloc_trim(0);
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

    startedIn = mountNamespace("self");
    bool whole = enterNamespaces();
    // One arena: every thread's own arena would reserve address space the limit counts.
    mallopt(M_ARENA_MAX, 1);
    // Memory freed at the heap's top stays for the request's next allocation instead of going
    // back at each free: a codec that allocates and frees for every strip (libjpeg under libtiff)
    // would shrink and grow the heap hundreds of times a page, each shrink a flush of the address
    // space on every processor the helper's threads ran on. serve() hands it back once a request
    // is answered. Large buffers are mapped on their own and go back when freed.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    std::set_new_handler([] { _exit(ExitLimit); });
    // What the decoders say about a file is no one's business: the program's standard error never
    // sees it (this process's is /dev/null as well).
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Qt's own event dispatcher: GLib's ends the process (SIGTRAP) when a call it needs is refused.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    loadPlugins();
    // Its threads' folder, for the check once confined, and its memory's size, for the limits: /proc
    // is out of reach after the root changes.
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (tasks < 0 || statm < 0) _exit(ExitUnconfined);
    if (whole) whole = changeRoot(parent);
    if (!dropCapabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(ExitUnconfined);
    // Every thread it will have, now that there are no capabilities left to inherit.
    startPool();
    setLimits(statm);
    ::close(statm);
    // Again, whatever the namespace and the capabilities' drop did to it; the parent checked again,
    // as it may have ended meanwhile.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 0;
    confine(tasks);
    Ready ready;
    ready.startCpuMs = cpuMs();
    ready.confinement = whole ? Whole : FilterOnly;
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

        budgetRequest();
        fault(kind, fds[0]);
        serve(r, *picture.device(), (r.flags & Cache) ? &cache : nullptr, kind == "old" ? RetireCpuMs : 0);
    }
}
