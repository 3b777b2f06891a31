// The picture helper confined as a whole process, seen from outside: started as the program starts
// it (its socket as standard input and output), its /proc read by the test. Every thread is under
// the filter, from the ready helper to the threads Qt starts while a large picture is decoded;
// the helper lives in namespaces of its own with an empty root (or says it runs with the filter
// alone); what a decoder taken over could try, on any of its threads, is refused and harms no one;
// pictures show whatever number of processors Qt sees; the helper ends with its parent.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PictureTable.h"
#include "picturewire/PictureProtocol.h"

extern char** environ;

using namespace PictureProtocol;

namespace {

// A generous bound on every wait for the helper: a guard against a hang, never a measure.
constexpr int WaitMs = 120000;
// Every thread a helper has, from its ready on: its main thread and its pool's three.
constexpr int HelperTasks = 4;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A field of a process's /proc stat line, counted from its state (0) after the name.
QByteArray statField(pid_t pid, int field) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(field);
}

// Whether a process is still running (not ended, not a zombie).
bool running(pid_t pid) {
    const QByteArray state = statField(pid, 0);
    return !state.isEmpty() && state != "Z" && state != "X";
}

// Each thread's "Seccomp:" and "NoNewPrivs:" values.
QList<QPair<QByteArray, QByteArray>> threadStates(pid_t pid) {
    QList<QPair<QByteArray, QByteArray>> states;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QByteArray seccomp, noNewPrivs;
        for (const QByteArray& line : readFile(tasks + '/' + tid + "/status").split('\n')) {
            if (line.startsWith("Seccomp:")) seccomp = line.mid(8).trimmed();
            if (line.startsWith("NoNewPrivs:")) noNewPrivs = line.mid(11).trimmed();
        }
        if (!seccomp.isEmpty()) states.append({seccomp, noNewPrivs});
    }
    return states;
}

// Each thread's effective and permitted capabilities ("CapEff:", "CapPrm:"), as /proc shows them.
QList<QPair<QByteArray, QByteArray>> threadCapabilities(pid_t pid) {
    QList<QPair<QByteArray, QByteArray>> caps;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QByteArray effective, permitted;
        for (const QByteArray& line : readFile(tasks + '/' + tid + "/status").split('\n')) {
            if (line.startsWith("CapEff:")) effective = line.mid(7).trimmed();
            if (line.startsWith("CapPrm:")) permitted = line.mid(7).trimmed();
        }
        if (!effective.isEmpty()) caps.append({effective, permitted});
    }
    return caps;
}

// Whether every thread of pid holds no capability at all (and there is one).
bool noThreadCapable(pid_t pid) {
    const auto caps = threadCapabilities(pid);
    for (const auto& c : caps)
        if (c.first.toULongLong(nullptr, 16) != 0 || c.second.toULongLong(nullptr, 16) != 0) return false;
    return !caps.isEmpty();
}

// Whether every thread of pid runs under a filter with no new privileges (and there is one).
bool everyThreadConfined(pid_t pid) {
    const auto states = threadStates(pid);
    for (const auto& s : states)
        if (s.first != "2" || s.second != "1") return false;
    return !states.isEmpty();
}

// A limit of /proc/PID/limits: its soft value, or its hard one.
qint64 limit(pid_t pid, const QByteArray& name, bool hard = false) {
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/limits").arg(pid)).split('\n'))
        if (line.startsWith(name)) return line.mid(26).simplified().split(' ').value(hard ? 1 : 0).toLongLong();
    return -1;
}

// Whether pid ignores or blocks the signal, by its /proc status.
bool ignoresOrBlocks(pid_t pid, int signal) {
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("SigIgn:") || line.startsWith("SigBlk:"))
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (signal - 1))) return true;
    return false;
}

// The environment of the test with these set, and the variables of the helper's tests unset.
struct Environment {
    QList<QByteArray> entries;
    std::vector<char*> pointers;
    explicit Environment(const QList<QByteArray>& set) {
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            if (!entry.startsWith("QV_PICTURE_") && !entry.startsWith("LD_PRELOAD=") && !entry.startsWith("QV_TEST_CPUS="))
                entries.append(entry);
        }
        entries += set;
        for (QByteArray& e : entries) pointers.push_back(e.data());
        pointers.push_back(nullptr);
    }
};

// Starts the helper with socket as its standard input and output and errors as its standard error,
// as the program starts it. Everything is made before, so that a forked child of this
// process only calls posix_spawn.
struct Spawn {
    Environment env;
    char parentText[24] = {};
    QByteArray program = qEnvironmentVariableIsSet("QV_PICTURE_HELPER") ? qgetenv("QV_PICTURE_HELPER") : QV_PICTURE_HELPER_BUILT;
    posix_spawn_file_actions_t actions;
    Spawn(const QList<QByteArray>& set, int socket, int errors) : env(set) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    }
    ~Spawn() { posix_spawn_file_actions_destroy(&actions); }
    pid_t run() {
        snprintf(parentText, sizeof parentText, "%d", int(getpid()));
        char* argv[] = {program.data(), const_cast<char*>("--parent"), parentText, const_cast<char*>("--nice"),
                        const_cast<char*>("0"), const_cast<char*>("--start"), const_cast<char*>("1"), nullptr};
        pid_t pid = -1;
        return posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.pointers.data()) == 0 ? pid : -1;
    }
};

bool sendRequest(int socket, const Request& r, int fd, const QByteArray& text) {
    iovec io{const_cast<Request*>(&r), sizeof r};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof fd);
    return ::sendmsg(socket, &m, MSG_NOSIGNAL) == ssize_t(sizeof r) &&
           ::send(socket, text.constData(), size_t(text.size()), MSG_NOSIGNAL) == text.size();
}

struct Shown {
    int status = -1;   // an Answer's status; -1: no answer
    QSize size;
};

// A helper of the test's own.
class Helper {
public:
    pid_t pid = -1;
    Ready ready;
    QByteArray errors;   // what it wrote to its standard error so far

    explicit Helper(const QList<QByteArray>& env) {
        int pair[2], pipe[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe2(pipe, O_CLOEXEC) != 0) return;
        {
            Spawn spawn(env, pair[1], pipe[1]);
            pid = spawn.run();
        }
        ::close(pair[1]);
        ::close(pipe[1]);
        m_socket = pair[0];
        m_errors = pipe[0];
        m_ready = pid > 0 && read(&ready, sizeof ready) && ready.magic == ReadyMagic;
    }
    ~Helper() {
        if (m_socket >= 0) ::close(m_socket);
        if (m_errors >= 0) ::close(m_errors);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool isReady() const { return m_ready; }

    // How the helper ended (waitpid's status), waiting for it; -1 when it did not end in time.
    int ended() {
        for (int waited = 0; pid > 0 && waited < WaitMs; waited += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            QTest::qSleep(20);
        }
        return -1;
    }

    // Asks for file fitted into box; name (for the test's faults) goes with it. meanwhile is
    // called while the answer is awaited.
    Shown ask(const QString& file, QSize box, const QByteArray& name = {}, const std::function<void()>& meanwhile = {}) {
        Shown shown;
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return shown;
        Request r;
        r.kind = Read;
        r.boxWidth = box.width();
        r.boxHeight = box.height();
        const QByteArray text = name.isEmpty() ? QByteArray() : '\0' + name;
        r.textBytes = quint32(text.size());
        const bool sent = sendRequest(m_socket, r, fd, text);
        ::close(fd);
        Stage stage;
        if (!sent || !read(&stage, sizeof stage, meanwhile) || stage.magic != StageMagic) return shown;
        if (stage.needMB > FreeMB) {
            Grant g;
            g.grantMB = stage.needMB;
            if (::send(m_socket, &g, sizeof g, MSG_NOSIGNAL) != sizeof g) return shown;
        }
        Answer a;
        if (!read(&a, sizeof a, meanwhile) || a.magic != AnswerMagic || a.reasonBytes > MaxReasonBytes) return shown;
        QByteArray rest(qsizetype(a.reasonBytes) + qsizetype(a.bytesPerLine) * a.height, Qt::Uninitialized);
        if (!read(rest.data(), size_t(rest.size()), meanwhile)) return shown;
        shown.status = a.status;
        shown.size = QSize(a.width, a.height);
        return shown;
    }

    // Reads what the helper wrote to its standard error since the last call.
    void readErrors() {
        char buffer[4096];
        for (;;) {
            pollfd p{m_errors, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            const ssize_t got = ::read(m_errors, buffer, sizeof buffer);
            if (got <= 0) return;
            errors.append(buffer, got);
        }
    }
    // Waits until the helper has written a line starting with what.
    bool waitForError(const QByteArray& what) {
        for (int waited = 0; waited < WaitMs; waited += 50) {
            readErrors();
            if (errors.startsWith(what) || errors.contains('\n' + what)) return true;
            QTest::qSleep(50);
        }
        return false;
    }

private:
    int m_socket = -1;
    int m_errors = -1;
    bool m_ready = false;

    bool read(void* into, size_t n, const std::function<void()>& meanwhile = {}) {
        auto* p = static_cast<char*>(into);
        for (int waited = 0; n > 0 && waited < WaitMs;) {
            pollfd f{m_socket, POLLIN, 0};
            const int k = poll(&f, 1, 20);
            if (meanwhile) meanwhile();
            if (k == 0) {
                waited += 20;
                continue;
            }
            const ssize_t got = ::recv(m_socket, p, n, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
        }
        return n == 0;
    }
};

// Signals this process received (the ones a helper could make the kernel send it).
std::atomic<int> signalled{0};
void countSignal(int) { ++signalled; }

QList<QByteArray> confinement(const QString& how) {
    if (how == "filter") return {"QV_PICTURE_HELPER_CONFINEMENT=filter"};
    return {};
}

// The name a namespace link of /proc reads (e.g. "net:[4026531840]").
QByteArray nsOf(const QString& process, const char* kind) {
    char target[128] = {};
    const QByteArray path = QFile::encodeName(QStringLiteral("/proc/%1/ns/%2").arg(process, kind));
    return readlink(path.constData(), target, sizeof target - 1) > 0 ? QByteArray(target) : QByteArray();
}

}  // namespace

class ConfineTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    QString small, gif, png;

    // The large pictures, by the name a row gives.
    QString picture(const QString& which) { return which == "gif" ? gif : png; }
    QSize stored(const QString& which) { return which == "gif" ? QSize(4000, 3000) : QSize(8200, 5500); }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        small = folder.filePath("small.png");
        gif = folder.filePath("large.gif");
        png = folder.filePath("45mp.png");
        QVERIFY(PictureTable::Pattern(QSize(300, 200)).save(small));
        QVERIFY(PictureTable::WriteGif(gif, stored("gif")));
        QVERIFY(PictureTable::WritePng(png, stored("png"), {}));
    }

    // A ready helper: all its threads started (HelperTasks), every one filtered and holding no
    // capability, effective or permitted (capabilities are each thread's own: a thread started
    // before the drop would keep them); with the namespaces, its own user, mount, network and
    // IPC namespaces, an empty root and no interface but loopback; with the filter alone (as where
    // the kernel refuses namespaces), the machine's, and it says so. Its limits are set after its
    // readers are loaded and its threads started: the headroom lies between what it holds and its
    // address-space limit; the processor limit's hard value is a second above the soft one, so a
    // helper that blocks SIGXCPU meets the kernel's SIGKILL.
    void readyHelper_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("said");
        QTest::newRow("whole") << QString() << int(Whole);
        QTest::newRow("filter only") << QStringLiteral("filter") << int(FilterOnly);
    }
    void readyHelper() {
        QFETCH(QString, how);
        QFETCH(int, said);
        Helper h(confinement(how));
        QVERIFY(h.isReady());
        QCOMPARE(int(h.ready.confinement), said);
        QVERIFY(everyThreadConfined(h.pid));
        QCOMPARE(int(threadStates(h.pid).size()), HelperTasks);
        QCOMPARE(int(threadCapabilities(h.pid).size()), HelperTasks);
        QVERIFY2(noThreadCapable(h.pid), qPrintable(readFile(QStringLiteral("/proc/%1/status").arg(h.pid))));
        const bool whole = said == Whole;
        const QString pid = QString::number(h.pid);
        for (const char* kind : {"user", "mnt", "net", "ipc"}) {
            QVERIFY(!nsOf(pid, kind).isEmpty());
            QCOMPARE(nsOf(pid, kind) != nsOf("self", kind), whole);
        }
        const QString root = QStringLiteral("/proc/%1/root").arg(h.pid);
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty(), whole);
        QCOMPARE(QFileInfo::exists(root + "/etc/passwd"), !whole);
        QStringList interfaces;
        for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/net/dev").arg(h.pid)).split('\n').mid(2))
            if (line.contains(':')) interfaces << QString::fromUtf8(line.left(line.indexOf(':')).trimmed());
        if (whole) QCOMPARE(interfaces, QStringList{"lo"});
        else QVERIFY(interfaces.size() >= 1);

        const qint64 held = readFile(QStringLiteral("/proc/%1/statm").arg(h.pid)).split(' ').value(0).toLongLong() *
                            sysconf(_SC_PAGESIZE);
        QVERIFY(held > 0);
        QVERIFY2(limit(h.pid, "Max address space") - held >= qint64(HeadroomMB) * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB held, limit %2 MB").arg(held >> 20).arg(limit(h.pid, "Max address space") >> 20)));
        QCOMPARE(limit(h.pid, "Max cpu time"), qint64(LifetimeCpuSeconds));
        QCOMPARE(limit(h.pid, "Max cpu time", true), qint64(LifetimeCpuSeconds) + 1);
        QCOMPARE(limit(h.pid, "Max core file size"), qint64(0));
        QCOMPARE(limit(h.pid, "Max file size"), qint64(0));
        QVERIFY(limit(h.pid, "Max open files") >= 3 + MaxDescriptors);
        QVERIFY(limit(h.pid, "Max open files") <= 32);

        const Shown shown = h.ask(small, QSize(150, 150));
        QCOMPARE(shown.status, int(Ok));
        QCOMPARE(shown.size, QSize(150, 100));
    }

    // The helper's escape fault, as a decoder taken over would: every attempt on the decoding
    // thread and on a thread of Qt's pool (every thread the helper has is one of these) is refused
    // by the filter itself, with its EPERM (the helper tells each one's error on its standard
    // error), even where the kernel would refuse too for a reason of its own (a read-only
    // descriptor mapped shared and writable), and nothing happened: no thread or process more,
    // the listeners got nothing, the key, the database and the picture are as they were, SIGXCPU
    // is neither ignored nor caught, the test and an unrelated process got no signal (the next
    // request's data would bring one if F_SETOWN had taken), nothing traces the test, and the
    // picture still shows.
    void escapeRefused_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("whole") << QString();
        QTest::newRow("filter only") << QStringLiteral("filter");
    }
    void escapeRefused() {
        QFETCH(QString, how);
        const QString key = folder.filePath("archive.key");
        const QString database = folder.filePath("archive.db");
        const QString file = folder.filePath("escape.png");
        QFile::remove(file);
        QVERIFY(QFile::copy(small, file));
        for (const QString& f : {key, database}) {
            QFile out(f);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(f.toUtf8() + " holds what no helper may read");
        }
        QVERIFY(QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QByteArray keyBytes = readFile(key), databaseBytes = readFile(database), pictureBytes = readFile(file);

        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        QVERIFY(tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(tcp, 4) == 0 &&
                ::getsockname(tcp, reinterpret_cast<sockaddr*>(&at), &len) == 0);
        const QString unixPath = folder.filePath("listener.sock");
        QFile::remove(unixPath);
        const int local = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        qstrncpy(to.sun_path, QFile::encodeName(unixPath).constData(), sizeof to.sun_path);
        QVERIFY(local >= 0 && ::bind(local, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && ::listen(local, 4) == 0);
        QProcess victim;
        victim.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(victim.waitForStarted(WaitMs));
        signalled = 0;
        struct sigaction count{};
        count.sa_handler = countSignal;
        for (int s : {SIGUSR1, SIGIO, SIGURG}) QCOMPARE(sigaction(s, &count, nullptr), 0);

        {
            Helper h(confinement(how) + QList<QByteArray>{
                         "QV_PICTURE_HELPER_FAULT=escape:escape.png", "QV_PICTURE_ESCAPE_KEY=" + QFile::encodeName(key),
                         "QV_PICTURE_ESCAPE_DATABASE=" + QFile::encodeName(database),
                         "QV_PICTURE_ESCAPE_UNIX=" + QFile::encodeName(unixPath),
                         "QV_PICTURE_ESCAPE_PORT=" + QByteArray::number(ntohs(at.sin_port)),
                         "QV_PICTURE_ESCAPE_VICTIM=" + QByteArray::number(victim.processId())});
            QVERIFY(h.isReady());
            const Shown shown = h.ask(file, QSize(150, 150), "escape.png");
            QCOMPARE(shown.status, int(Ok));
            QCOMPARE(shown.size, QSize(150, 100));
            // Data on the socket: the signal an owner set on it would come now.
            QCOMPARE(h.ask(file, QSize(60, 60)).status, int(Ok));
            QVERIFY(running(h.pid));
            QVERIFY(everyThreadConfined(h.pid));
            QCOMPARE(int(threadStates(h.pid).size()), HelperTasks);
            QVERIFY(readFile(QStringLiteral("/proc/%1/task/%1/children").arg(h.pid)).trimmed().isEmpty());
            QVERIFY(!ignoresOrBlocks(h.pid, SIGXCPU));
            h.readErrors();

            // Every attempt seen, on every thread; the stat with AT_EMPTY_PATH of a path is the
            // filter's one blind spot, which the empty root closes.
            QHash<QByteArray, QByteArray> told;
            for (const QByteArray& line : h.errors.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() == 4 && words[0] == "escape") told.insert(words[1] + ' ' + words[2], words[3]);
            }
            const QList<QByteArray> attempts = {
                "open", "open-path", "open-database", "stat-key", "stat-passwd", "stat-key-empty-path",
                "stat-passwd-empty-path", "statx-key-empty-path", "tcp-socket", "unix-socket", "setown",
                "setown-victim", "setown-ex", "setsig", "async", "lease", "notify", "lock", "lock-ofd", "flock",
                "kill-parent", "tgkill-parent", "kill-group", "kill-all", "kill-victim", "tgkill-victim", "fork",
                "ptrace", "io_uring", "unshare", "timer-disarm", "timer-create", "setitimer", "setrlimit",
                "prlimit", "ignore-budget", "ignore-budget-high", "clock-parent", "clock-parent-resolution",
                "clock-parent-sleep", "thread-pthread", "thread-std", "thread-clone", "vfork", "truncate",
                "ftruncate", "unlink-handed", "reopen-handed", "map-shared-writable", "map-shared-anonymous-writable",
                "map-executable", "rename-key", "unlink-key", "exec"};
            QCOMPARE(told.size(), 2 * attempts.size());
            for (const char* where : {"decoding", "pool"})
                for (const QByteArray& what : attempts) {
                    const QByteArray result = told.value(where + (' ' + what));
                    const QByteArray row = where + (' ' + what) + ": " + result;
                    if (what.endsWith("-empty-path")) QVERIFY2(result == (how.isEmpty() ? "ENOENT" : "ok"), row.constData());
                    else QVERIFY2(result == "EPERM", row.constData());
                }
        }

        QCOMPARE(::accept(tcp, nullptr, nullptr), -1);
        QCOMPARE(errno, EAGAIN);
        QCOMPARE(::accept(local, nullptr, nullptr), -1);
        QCOMPARE(errno, EAGAIN);
        ::close(tcp);
        ::close(local);
        QCOMPARE(readFile(key), keyBytes);
        QCOMPARE(readFile(database), databaseBytes);
        QCOMPARE(readFile(file), pictureBytes);
        QCOMPARE(int(signalled), 0);
        QCOMPARE(victim.state(), QProcess::Running);
        victim.kill();
        victim.waitForFinished(WaitMs);
        QVERIFY(readFile("/proc/self/status").contains("\nTracerPid:\t0\n"));
        for (int s : {SIGUSR1, SIGIO, SIGURG}) signal(s, SIG_DFL);
    }

    // In the middle of decoding a large GIF (Qt scales it on its pool's threads) and a 45 MP PNG:
    // the helper has exactly its HelperTasks threads at every look, never one more, every one
    // under the filter and without capabilities.
    void threadsWhileDecoding_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("large GIF") << QStringLiteral("gif");
        QTest::newRow("45 MP PNG") << QStringLiteral("png");
    }
    void threadsWhileDecoding() {
        QFETCH(QString, which);
        Helper h({});
        QVERIFY(h.isReady());
        int samples = 0, unconfined = 0, capable = 0, most = 0, least = INT_MAX;
        const Shown shown = h.ask(picture(which), QSize(1600, 1000), {}, [&] {
            const int threads = int(QDir(QStringLiteral("/proc/%1/task").arg(h.pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
            if (!running(h.pid)) return;
            ++samples;
            most = std::max(most, threads);
            least = std::min(least, threads);
            if (!everyThreadConfined(h.pid)) ++unconfined;
            if (!noThreadCapable(h.pid)) ++capable;
        });
        QCOMPARE(shown.status, int(Ok));
        QCOMPARE(shown.size, stored(which).scaled(QSize(1600, 1000), Qt::KeepAspectRatio));
        QVERIFY(samples > 0);
        QCOMPARE(unconfined, 0);
        QCOMPARE(capable, 0);
        QCOMPARE(most, HelperTasks);
        QCOMPARE(least, HelperTasks);
        QVERIFY(everyThreadConfined(h.pid));
    }

    // Qt made to see 16 and 64 processors: the large GIF and the 45 MP PNG show right after the
    // helper is ready and again after a rest longer than Qt's idle expiry used to be for a test
    // (0.1 s; the pool's threads no longer expire: none could be started again), and the
    // helper's threads and open-file limit stay what they are on any machine.
    void anyCoreCount_data() {
        QTest::addColumn<int>("cpus");
        QTest::newRow("16 processors") << 16;
        QTest::newRow("64 processors") << 64;
    }
    void anyCoreCount() {
        QFETCH(int, cpus);
        Helper h({"LD_PRELOAD=" QV_TEST_CPUS_LIBRARY, "QV_TEST_CPUS=" + QByteArray::number(cpus)});
        QVERIFY(h.isReady());
        QVERIFY(readFile(QStringLiteral("/proc/%1/maps").arg(h.pid)).contains(QFileInfo(QV_TEST_CPUS_LIBRARY).fileName().toUtf8()));
        QVERIFY(limit(h.pid, "Max open files") <= 32);
        for (const char* when : {"right after ready", "after a rest"}) {
            for (const QString& which : {QStringLiteral("gif"), QStringLiteral("png")}) {
                int most = 0;
                const Shown shown = h.ask(picture(which), QSize(1600, 1000), {},
                                          [&] { most = std::max(most, int(threadStates(h.pid).size())); });
                const QByteArray what = which.toUtf8() + ", " + when;
                QVERIFY2(shown.status == Ok, what.constData());
                QCOMPARE(shown.size, stored(which).scaled(QSize(1600, 1000), Qt::KeepAspectRatio));
                QVERIFY2(most == HelperTasks, what.constData());
            }
            QTest::qSleep(300);
            QCOMPARE(int(threadStates(h.pid).size()), HelperTasks);
        }
        QVERIFY(running(h.pid));
    }

    // A helper inside a hanging decode (it says so) ends when its parent is killed, even while its
    // socket stays open in another process (here, this one): only the death signal ends it then.
    void endsWithItsParent() {
        int pair[2], pipe[2], told[2];
        QVERIFY(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0 && pipe2(pipe, O_CLOEXEC) == 0 &&
                pipe2(told, O_CLOEXEC) == 0);
        Spawn spawn({"QV_PICTURE_HELPER_FAULT=hang:small.png"}, pair[1], pipe[1]);
        Request r;
        r.boxWidth = r.boxHeight = 100;
        r.textBytes = quint32(qstrlen("small.png") + 1);
        const QByteArray text = QByteArray(1, '\0') + "small.png";
        const int fd = ::open(QFile::encodeName(small).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const pid_t parent = fork();
        if (parent == 0) {
            // The program: starts the helper, asks it, and waits to be killed. It keeps only its own
            // end of the socket, as the program does: a helper that ends before it is ready is then
            // an end of file here, not a wait for ever.
            pid_t helper = spawn.run();
            ::close(pair[1]);
            ::close(pipe[1]);
            ::close(told[0]);
            Ready ready;
            if (helper <= 0 || ::read(pair[0], &ready, sizeof ready) != sizeof ready || !sendRequest(pair[0], r, fd, text))
                helper = -1;
            (void)!::write(told[1], &helper, sizeof helper);
            for (;;) pause();
        }
        QVERIFY(parent > 0);
        ::close(fd);
        ::close(pair[1]);
        ::close(pipe[1]);
        ::close(told[1]);
        // Never left behind, whatever the test finds.
        auto endParent = qScopeGuard([parent] {
            ::kill(parent, SIGKILL);
            waitpid(parent, nullptr, 0);
        });
        pid_t helper = -1;
        pollfd p{told[0], POLLIN, 0};
        QVERIFY(poll(&p, 1, WaitMs) == 1);
        QCOMPARE(::read(told[0], &helper, sizeof helper), ssize_t(sizeof helper));
        QVERIFY(helper > 0);
        const auto end = qScopeGuard([helper] { ::kill(helper, SIGKILL); });
        // In its decode.
        QByteArray said;
        for (int waited = 0; !said.contains("hang\n") && waited < WaitMs; waited += 50) {
            pollfd p{pipe[0], POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[256];
                const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
                if (got <= 0) break;
                said.append(buffer, got);
            }
        }
        QVERIFY(said.contains("hang\n"));
        QCOMPARE(statField(helper, 1).toInt(), int(parent));
        QCOMPARE(::kill(parent, SIGKILL), 0);
        QCOMPARE(waitpid(parent, nullptr, 0), parent);
        endParent.dismiss();
        // This process still holds the helper's socket: no end of file tells it to go.
        QTRY_VERIFY_WITH_TIMEOUT(!running(helper), 30000);
        ::close(pair[0]);
        ::close(pipe[0]);
        ::close(told[0]);
    }

    // Slips in the helper's start order, made by a test switch, end it unconfined (status
    // ExitUnconfined) before it is ready, and harm no one: a filter that would bind the main thread
    // only (loaded without thread synchronisation after the pool's threads started) is found out
    // by the check of every thread; namespaces taken as entered without being entered make the
    // root change find itself in the namespace it started in, before it mounts anything, so the
    // test's (here the machine's) mounts and root are as they were.
    void slipsEndUnconfined_data() {
        QTest::addColumn<QByteArray>("slip");
        QTest::newRow("filter without thread synchronisation") << QByteArray("no-tsync");
        QTest::newRow("namespaces not entered") << QByteArray("no-unshare");
    }
    void slipsEndUnconfined() {
        QFETCH(QByteArray, slip);
        const QByteArray mounts = readFile("/proc/self/mountinfo");
        const QByteArray ns = nsOf("self", "mnt");
        Helper h({"QV_PICTURE_HELPER_START_FAULT=" + slip});
        QVERIFY(!h.isReady());
        const int status = h.ended();
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == ExitUnconfined, qPrintable(QString::number(status)));
        QCOMPARE(nsOf("self", "mnt"), ns);
        QCOMPARE(readFile("/proc/self/mountinfo"), mounts);
        QVERIFY(!mounts.contains("quorvane-picture"));
        QVERIFY(QFileInfo::exists("/proc/self/root/etc/passwd"));
        // The same helper without the slip serves.
        Helper sound({});
        QVERIFY(sound.isReady());
        QCOMPARE(sound.ask(small, QSize(150, 150)).status, int(Ok));
    }
};

QTEST_GUILESS_MAIN(ConfineTest)
#include "Confine_test.moc"
