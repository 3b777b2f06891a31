#include "platform/picture/PictureHelpers.h"

#include "platform/system/Process.h"
#include "picturewire/ThumbCacheNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <utility>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace PictureHelpers {

using namespace PictureProtocol;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::atomic<FailureFn> failureReport{nullptr};
std::atomic<int> starts{0};
std::atomic<int> memoryAsks{0};
std::atomic<int> asksOf[4] = {0, 0, 0, 0};
std::atomic<int> sparesStarted{0}, ownStarts{0}, sparesUnused{0};
std::atomic<int> testWallMs{0}, testRetryFirstMs{0}, testMemoryTotalMB{0}, testBudgetMs{0}, testGrantWallMs{0},
    testQueueWaitMs{0};
// The abandon flag of the thread's requests (Abandonable); none when they are never abandoned.
thread_local const std::atomic<bool>* abandonFlag = nullptr;
// The thread's strip request was counted among those to come as it asked for a helper.
thread_local bool cameHere = false;
// The program is ending (EndAll): every request is abandoned.
std::atomic<bool> programEnding{false};
bool abandoned() { return programEnding.load() || (abandonFlag && abandonFlag->load()); }

void report(const QString& file, Failure why, const QString& detail = {}) {
    if (const FailureFn f = failureReport.load()) f(file, why, detail);
}

milliseconds answerWall() {
    const int ms = testWallMs.load();
    return milliseconds(ms > 0 ? ms : AnswerWallSeconds * 1000);
}
milliseconds grantWall() {
    const int ms = testGrantWallMs.load();
    return milliseconds(ms > 0 ? ms : GrantWallSeconds * 1000);
}
milliseconds queueWait() {
    const int ms = testQueueWaitMs.load();
    return milliseconds(ms > 0 ? ms : QueueWaitMs);
}
int budgetMs() { return testBudgetMs.load() > 0 ? testBudgetMs.load() : RequestCpuMs; }

// One helper: its process and the program's end of the socket that is its standard input and
// output. A socket, not a pipe: descriptors pass over it, and writing to a helper that has died
// fails with an error (MSG_NOSIGNAL) instead of a SIGPIPE for the whole program.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    bool ready = false;
    int tier = 0;
    quint32 cpuMs = 0;            // what it reported last (in its Ready: its start-up's)
    Clock::time_point idleSince;
};

// A process's /proc stat line from its state on (the name before it may hold spaces and
// parentheses); empty when it cannot be read. Read with one call into a buffer on the stack: the
// pool asks it of every helper it hands out.
QByteArray statLine(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    const QByteArrayView line(buffer, n);
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 ? QByteArray() : line.sliced(std::min(name + 2, line.size())).toByteArray();
}

// The processor time a process has used so far, in clock ticks; -1 when it cannot be read.
long long cpuTicks(pid_t pid) {
    const QList<QByteArray> fields = statLine(pid).split(' ');
    if (fields.size() < 13) return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();   // utime, stime
}

// Starts every helper, from threads that live as long as the program: a helper's
// PR_SET_PDEATHSIG fires when the thread that started it ends, so it must be one of these. A
// process starts at its starter's nice value, and one that is not privileged cannot lower its own:
// a helper of each priority is started by a thread of that priority, so a helper's start (its
// program loaded and linked, its readers set up) already runs below the window's when it is to
// serve below it. They also let idle helpers go.
class Spawner {
public:
    static Spawner& get() {
        static Spawner* s = new Spawner;   // never destroyed: its threads run until the program ends
        return *s;
    }
    // A started helper (not yet ready); none when it could not be started.
    Helper spawn(const QByteArray& program, int nice) {
        Job job{program, nice, ++starts, {}, false};
        std::unique_lock<std::mutex> l(m_lock);
        if (m_lanes.insert(nice).second) std::thread([this, nice] { run(nice); }).detach();
        m_jobs.push_back(&job);
        m_wake.notify_all();
        m_done.wait(l, [&job] { return job.done; });
        return job.helper;
    }

private:
    struct Job {
        QByteArray program;
        int nice;
        int start;
        Helper helper;
        bool done;
    };

    Spawner() = default;

    [[noreturn]] void run(int nice);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job*> m_jobs;
    std::set<int> m_lanes;   // the nice values a thread starts helpers at
};

Helper start(const QByteArray& program, int nice, int number) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Decoders' messages never reach the program's standard error.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // No descriptor of the program's (a database, a key file) reaches a helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray parent = QByteArray::number(getpid());
    const QByteArray niceText = QByteArray::number(nice);
    const QByteArray startText = QByteArray::number(number);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--parent"),
                    const_cast<char*>(parent.constData()),  const_cast<char*>("--nice"),
                    const_cast<char*>(niceText.constData()), const_cast<char*>("--start"),
                    const_cast<char*>(startText.constData()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (failed) {
        ::close(fds[0]);
        return {};
    }
    Helper h;
    h.pid = pid;
    h.fd = fds[0];
    return h;
}

// Whether a helper's process has ended, without reaping it (its pid stays its own until waited for).
// A killed helper's main thread is a zombie before its other threads are gone: until they are, it
// cannot be waited for and its socket is still open, yet it will never answer.
bool ended(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) return true;
    const QByteArray state = statLine(pid).left(1);
    return state.isEmpty() || state == "Z" || state == "X";
}

// Ends a helper for good: its socket closed, killed when asked, then waited for, so no process is
// left behind. The status it ended with; -1 when it could not be had.
int end(Helper& h, bool kill) {
    if (h.fd >= 0) ::close(h.fd);
    h.fd = -1;
    int status = -1;
    if (h.pid > 0) {
        if (kill) ::kill(h.pid, SIGKILL);
        while (waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    h.pid = -1;
    return status;
}

// What a request may still spend of the helper's processor time, checked by the program itself:
// the helper's own timer ends a decode that passes RequestCpuMs, but code that took a decoder over
// could re-arm that timer or block its signal, so the program ends a helper that has used more
// than the budget and a margin (the granularity of /proc) since the request began. The start is
// what the helper reported in its ready word, and never more than what /proc showed when the
// program first looked: a helper that lies about it gains nothing. The program looks every
// BudgetCheckMs whether or not bytes came: a helper that drips a byte now and then while it spins
// is looked at as often as a silent one.
struct CpuBudget {
    quint32 startMs = 0;
    bool seen = false;             // startMs checked against /proc
    quint32 procStartMs = 0;       // what /proc showed at the first look
    bool over = false;             // the helper passed it
    Clock::time_point nextLook{};  // the first look comes before the first wait
};
inline constexpr int BudgetMarginMs = 500;
inline constexpr int BudgetCheckMs = 250;

// The processor time a process has used so far in milliseconds (/proc counts clock ticks);
// -1 when it cannot be read.
long long cpuMsOf(pid_t pid) {
    static const long long tick = std::max(1L, sysconf(_SC_CLK_TCK));
    const long long ticks = cpuTicks(pid);
    return ticks < 0 ? -1 : ticks * 1000 / tick;
}

// Looks at the helper's processor time: true when it has passed the budget (over set).
bool overBudget(const Helper& h, CpuBudget& budget) {
    const long long now = cpuMsOf(h.pid);
    if (now < 0) return false;
    const quint32 nowMs = quint32(now);
    if (!budget.seen) {
        budget.seen = true;
        budget.procStartMs = nowMs;
        budget.startMs = std::min(budget.startMs, nowMs);
    }
    if (nowMs - budget.startMs > quint32(budgetMs() + BudgetMarginMs)) budget.over = true;
    return budget.over;
}

// Waits for bytes from a helper as long as it makes progress and deadline has not passed: a
// helper whose processor time has not moved for WatchdogMs is stalled, and so is one that has not
// answered by the deadline. False when no bytes can come (stalled set when that is why; over set
// in budget when the helper passed it).
bool await(const Helper& h, Clock::time_point deadline, bool& stalled, CpuBudget* budget) {
    // For the watchdog the helper's processor time is read only once an answer is late: most come
    // within the first wait, and each read is a file of /proc opened and parsed.
    long long seen = -2;
    Clock::time_point progress = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
        if (left <= 0) {
            stalled = true;
            return false;
        }
        if (budget) {
            if (now >= budget->nextLook) {
                budget->nextLook = now + milliseconds(BudgetCheckMs);
                if (overBudget(h, *budget)) return false;
            }
            left = std::min<long long>(left, std::chrono::duration_cast<milliseconds>(budget->nextLook - now).count() + 1);
        }
        pollfd p{h.fd, POLLIN, 0};
        const int n = poll(&p, 1, int(std::clamp<long long>(left, 0, 250)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        const long long ticks = cpuTicks(h.pid);
        if (ticks != seen) {
            seen = ticks;
            progress = Clock::now();
        } else if (Clock::now() - progress >= milliseconds(WatchdogMs)) {
            stalled = true;
            return false;
        }
    }
}

// Reads exactly n bytes from a helper while it makes progress, by deadline.
bool readExact(const Helper& h, void* into, qsizetype n, Clock::time_point deadline, bool& stalled,
               CpuBudget* budget = nullptr) {
    auto* p = static_cast<char*>(into);
    while (n > 0) {
        if (!await(h, deadline, stalled, budget)) return false;
        const ssize_t got = ::recv(h.fd, p, size_t(n), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= got;
    }
    return true;
}

bool writeAll(int fd, const void* from, size_t n) {
    auto* p = static_cast<const char*>(from);
    while (n > 0) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= size_t(put);
    }
    return true;
}

// The request's fixed part with the descriptors it hands over.
bool sendRequest(int fd, const Request& r, const std::vector<int>& handed) {
    iovec io{const_cast<Request*>(&r), sizeof r};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MaxDescriptors)] = {};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = CMSG_SPACE(sizeof(int) * handed.size());
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * handed.size());
    memcpy(CMSG_DATA(c), handed.data(), sizeof(int) * handed.size());
    for (;;) {
        const ssize_t put = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        // The descriptors went with the first byte; the rest goes as it is.
        return writeAll(fd, reinterpret_cast<const char*>(&r) + put, sizeof r - size_t(put));
    }
}

// A file opened for reading by a helper: only a regular file (a FIFO or a device would block it
// or never end), at most maxBytes long when that is given. -1 otherwise.
int openFile(const QString& file, qint64 maxBytes = -1) {
    const QByteArray path = QFile::encodeName(file);
    if (path.isEmpty() || path.contains('\0')) return -1;
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (maxBytes >= 0 && st.st_size > maxBytes)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Descriptors {
    std::vector<int> fds;
    ~Descriptors() {
        for (int fd : fds) ::close(fd);
    }
};

// A file that failed is known by its path, size and modification time: a changed file is tried again.
QString failureKey(const QString& file) {
    const QFileInfo info(file);
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

// The window's priority: the program's main thread's nice value.
int windowNice() { return getpriority(PRIO_PROCESS, getpid()); }
int threadNice() { return getpriority(PRIO_PROCESS, pid_t(gettid())); }

enum Tier { WindowTier = 0, StripTier = 1 };
int tierSize(int tier) { return tier == WindowTier ? WindowHelpers : DecodingThreads(); }

class Pool {
public:
    // A helper ready for one request of tier at nice, for this request alone; none (pid -1) when
    // none can be had by deadline (every one of the tier busy), or now (a start failed lately).
    Helper checkout(int tier, int nice, Clock::time_point deadline, quint64 generation) {
        // The request has come (it is no longer one a spare waits for), and the strip's spares
        // start with its first request that needs a helper: a strip whose cells all come from the
        // program's own cache starts none.
        {
            std::lock_guard<std::mutex> l(m_lock);
            if (m_toCome[tier] > 0) {
                --m_toCome[tier];
                cameHere = true;
            }
        }
        warmLater(tier);
        std::unique_lock<std::mutex> l(m_lock);
        // Held: a worker's request waits for the window's first paint. The window's own thread
        // never waits here, as the paint that ends the hold comes from it.
        if (m_held && !Process::OnWindowThread())
            m_free.wait_until(l, m_heldUntil, [this] { return !m_held || abandoned(); });
        for (;;) {
            if (paused() || abandoned()) return {};
            if (!m_idle[tier].empty() && m_busy[tier] < tierSize(tier)) {
                // The one started first is the nearest to ready.
                Helper h = m_idle[tier].front();
                m_idle[tier].erase(m_idle[tier].begin());
                ++m_busy[tier];
                l.unlock();
                // One that ended while it waited (killed from outside, or it ended itself) is no
                // one's fault: it is not used, and another takes its place.
                pollfd p{h.fd, POLLIN, 0};
                if (ended(h.pid) || (h.ready && poll(&p, 1, 0) != 0)) {
                    end(h, true);
                    l.lock();
                    --m_busy[tier];
                    continue;
                }
                if (h.ready || becomesReady(h, generation)) return h;
                l.lock();
                --m_busy[tier];
                failedStart();
                return {};
            }
            // A spare on its way is nearer to ready than a start of our own, and costs no second
            // start: wait for it, never past the deadline.
            if (m_starting[tier] > 0 && m_busy[tier] < tierSize(tier) && Clock::now() < deadline) {
                m_free.wait_until(l, deadline);
                continue;
            }
            if (m_busy[tier] < tierSize(tier)) {
                ++m_busy[tier];
                l.unlock();
                Helper h = launch(tier, nice);
                ++ownStarts;
                if (h.pid > 0 && becomesReady(h, generation)) return h;
                l.lock();
                --m_busy[tier];
                if (h.pid > 0 || !m_missing) failedStart();
                m_free.notify_all();
                return {};
            }
            // Every helper of the tier is busy: wait for one, never past the deadline.
            if (m_free.wait_until(l, deadline) == std::cv_status::timeout && Clock::now() >= deadline) return {};
        }
    }

    // A helper that served its request was ended: its place is free, and a spare takes its place
    // when spares of its tier are wanted.
    void release(int tier) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            --m_busy[tier];
            m_free.notify_all();
        }
        warmLater(tier);
    }

    // Spares of tier wanted from now on: count of them at nice, idle or starting, and never more
    // than the requests still to come (requests of them, -1 when not known).
    void want(int tier, int count, int nice, int requests = -1) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_want[tier] = std::max(0, count);
            m_wantNice[tier] = nice;
            m_toCome[tier] = requests;
        }
        if (tier == WindowTier) warmLater(tier);
    }

    // One of the requests still to come of tier was made or given up.
    void came(int tier) {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_toCome[tier] > 0) --m_toCome[tier];
    }

    // Called locked: the spares tier should have now.
    int spares(int tier) const {
        return m_toCome[tier] < 0 ? m_want[tier] : std::min(m_want[tier], m_toCome[tier]);
    }

    // Starts the spares tier lacks on a thread of its own, without waiting for them.
    void warmLater(int tier) {
        int count, nice;
        {
            std::lock_guard<std::mutex> l(m_lock);
            count = spares(tier);
            nice = m_wantNice[tier];
            if (count <= int(m_idle[tier].size()) + m_starting[tier] || paused() || programEnding) return;
            ++m_warming;
        }
        std::thread([this, tier, nice, count] {
            warm(tier, nice, count);
            warming(false);
        }).detach();
    }

    // Starts the spares tier lacks to have count of them (idle or starting) at nice, without
    // waiting for them to be ready: they set themselves up side by side, and the request that
    // takes one waits only for what is left of its start.
    void warm(int tier, int nice, int count) {
        int missing;
        {
            std::lock_guard<std::mutex> l(m_lock);
            if (paused()) return;
            missing = std::min(count, spares(tier)) - m_starting[tier] - int(m_idle[tier].size());
            if (missing <= 0) return;
            m_starting[tier] += missing;
        }
        std::vector<Helper> started;
        for (int i = 0; i < missing; ++i) started.push_back(launch(tier, nice));
        sparesStarted += missing;
        std::lock_guard<std::mutex> l(m_lock);
        m_starting[tier] -= missing;
        for (Helper& h : started)
            if (h.pid > 0) {
                h.idleSince = Clock::now();
                m_idle[tier].push_back(h);
            }
        m_free.notify_all();
    }

    // Lets go of the helpers idle for longer than idleFor.
    void letGo(milliseconds idleFor) {
        std::vector<Helper> going;
        {
            std::lock_guard<std::mutex> l(m_lock);
            const Clock::time_point before = Clock::now() - idleFor;
            for (auto& idle : m_idle)
                for (auto it = idle.begin(); it != idle.end();) {
                    if (it->idleSince <= before) {
                        going.push_back(*it);
                        it = idle.erase(it);
                    } else {
                        ++it;
                    }
                }
        }
        sparesUnused += int(going.size());
        // A helper whose standard input ends, ends; one that has not within a moment is killed.
        for (Helper& h : going) {
            ::close(h.fd);
            h.fd = -1;
        }
        const Clock::time_point grace = Clock::now() + milliseconds(StopMs);
        for (Helper& h : going) {
            while (Clock::now() < grace && waitpid(h.pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(milliseconds(2));
            if (waitpid(h.pid, nullptr, WNOHANG) == 0) end(h, true);
        }
    }

    void hold(bool on) {
        std::lock_guard<std::mutex> l(m_lock);
        m_held = on;
        m_heldUntil = Clock::now() + milliseconds(HoldMaxMs);
        m_free.notify_all();
    }

    // A start of spares is on its way; stop waits for it to end, so that no helper it starts
    // outlives the stop.
    void warming(bool on) {
        std::lock_guard<std::mutex> l(m_lock);
        if (on) {
            ++m_warming;
        } else {
            --m_warming;
            m_free.notify_all();
        }
    }

    void stop() {
        {
            std::unique_lock<std::mutex> l(m_lock);
            m_want[WindowTier] = m_want[StripTier] = 0;
            m_toCome[WindowTier] = m_toCome[StripTier] = -1;
            m_free.wait(l, [this] { return m_warming == 0; });
        }
        letGo(milliseconds(-1));
        std::lock_guard<std::mutex> l(m_lock);
        m_failures.clear();
        m_stalls.clear();
        m_failedStarts = 0;
        m_missing = false;
        m_toldNoStart = false;
        m_toldUnconfined = false;
        m_toldFilterOnly = false;
        m_held = false;
        ++m_generation;
        programEnding = false;
        m_free.notify_all();
    }

    // A request that began in another generation (before a Stop) tells nothing.
    quint64 generation() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_generation;
    }
    bool current(quint64 generation) {
        std::lock_guard<std::mutex> l(m_lock);
        return generation == m_generation;
    }

    bool readyFor(int tier) {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_busy[tier] >= tierSize(tier)) return false;
        for (Helper& h : m_idle[tier]) {
            // A spare has said it is ready when its first bytes wait to be read.
            pollfd p{h.fd, POLLIN, 0};
            if (h.ready || (poll(&p, 1, 0) > 0 && p.revents == POLLIN)) return true;
        }
        return false;
    }

    int runningOf(int tier) {
        std::lock_guard<std::mutex> l(m_lock);
        int n = 0;
        for (const Helper& h : m_idle[tier]) n += ended(h.pid) ? 0 : 1;
        for (const Work& w : m_working) n += w.tier == tier ? 1 : 0;
        return n;
    }

    std::vector<pid_t> running() {
        std::lock_guard<std::mutex> l(m_lock);
        std::vector<pid_t> pids;
        for (const auto& idle : m_idle)
            for (const Helper& h : idle)
                if (!ended(h.pid)) pids.push_back(h.pid);
        for (const Work& w : m_working) pids.push_back(w.pid);
        return pids;
    }
    // A helper at work for the calling thread's request; false when that request was abandoned
    // already (then it is not noted, and the caller ends it).
    bool working(const Helper& h) {
        std::lock_guard<std::mutex> l(m_lock);
        if (abandoned()) return false;
        m_working.push_back({h.pid, h.fd, h.tier, abandonFlag});
        return true;
    }
    void done(pid_t pid) {
        std::lock_guard<std::mutex> l(m_lock);
        m_working.erase(std::remove_if(m_working.begin(), m_working.end(), [pid](const Work& w) { return w.pid == pid; }),
                        m_working.end());
    }
    // Ends the helpers at work for requests abandoned by ending, and wakes every wait so that those
    // requests see it.
    // All of them when every is set (the program's end).
    void abandon(const std::atomic<bool>& ending, bool every = false) {
        std::lock_guard<std::mutex> l(m_lock);
        // Killed, and its socket shut down too: the request's wait ends now, even while another
        // process (a child of a helper that is no helper of ours) still holds the socket open.
        for (const Work& w : m_working)
            if (every || w.flag == &ending) {
                ::kill(w.pid, SIGKILL);
                ::shutdown(w.fd, SHUT_RDWR);
            }
        m_free.notify_all();
        m_memoryFreed.notify_all();
    }

    bool failed(const QString& key) {
        std::lock_guard<std::mutex> l(m_lock);
        return m_failures.contains(key);
    }

    // Remembers file's failure; true the first time for this file and reason.
    bool remember(const QString& key, Failure why) {
        std::lock_guard<std::mutex> l(m_lock);
        const auto was = m_failures.constFind(key);
        if (was != m_failures.constEnd() && *was == why) return false;
        m_failures.insert(key, why);
        return true;
    }

    // A file's helper was ended for want of progress; true when that has now happened often
    // enough for the file to be remembered.
    bool stalledOn(const QString& key) {
        std::lock_guard<std::mutex> l(m_lock);
        return ++m_stalls[key] >= StallsRemembered;
    }

    // Reserves mb of the helpers' memory total, waiting until deadline while other decodes hold
    // it; false when it cannot be had by then (or ever: more than the total), or the request was
    // abandoned.
    bool reserve(quint32 mb, Clock::time_point deadline) {
        const quint32 total = quint32(MemoryTotalMB());
        std::unique_lock<std::mutex> l(m_lock);
        if (mb > total) return false;
        if (!m_memoryFreed.wait_until(l, deadline, [&] { return m_reservedMB + mb <= total || abandoned(); })) return false;
        if (abandoned()) return false;
        m_reservedMB += mb;
        return true;
    }
    void unreserve(quint32 mb) {
        std::lock_guard<std::mutex> l(m_lock);
        m_reservedMB -= mb;
        m_memoryFreed.notify_all();
    }
    quint32 reserved() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_reservedMB;
    }

private:
    // Starts a helper of tier. While the helper's program is missing or not executable none is,
    // and that is told once; pictures come back once it is there.
    Helper launch(int tier, int nice) {
        const QString program = Program();
        const QByteArray path = QFile::encodeName(program);
        if (::access(path.constData(), X_OK) != 0) {
            bool tell;
            {
                std::lock_guard<std::mutex> l(m_lock);
                tell = !m_missing;
                m_missing = true;
            }
            if (tell) report(program, Failure::NoHelper);
            return {};
        }
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_missing = false;
        }
        Helper h = Spawner::get().spawn(path, nice);
        h.tier = tier;
        return h;
    }

    // Waits for a started helper to say it has set itself up; ends it when it does not. A helper
    // that cannot start, one that cannot confine itself, and one that runs with its filter only
    // are each told once per run, on rows of their own.
    bool becomesReady(Helper& h, quint64 generation) {
        Ready ready;
        ready.magic = 0;   // what stays when nothing came
        bool stalled = false;
        h.ready = readExact(h, &ready, sizeof ready, Clock::now() + answerWall(), stalled) && ready.magic == ReadyMagic;
        if (h.ready) {
            h.cpuMs = ready.startCpuMs;
            if (ready.confinement != Whole && tellOnce(m_toldFilterOnly, generation))
                report(Program(), Failure::FilterOnly, QStringLiteral("the kernel refused its namespaces"));
            return true;
        }
        const bool answered = !stalled && ready.magic != 0;
        const int status = end(h, true);
        if (WIFEXITED(status) && WEXITSTATUS(status) == ExitUnconfined) {
            if (tellOnce(m_toldUnconfined, generation))
                report(Program(), Failure::Unconfined, QStringLiteral("it could not confine itself"));
            return false;
        }
        if (!tellOnce(m_toldNoStart, generation)) return false;
        QString how;
        if (stalled)
            how = QStringLiteral("it did not say it was ready within %1 s").arg(answerWall().count() / 1000.0);
        else if (answered)
            how = QStringLiteral("it said something else than that it was ready");
        else if (WIFEXITED(status))
            how = QStringLiteral("it ended with exit status %1 before it was ready").arg(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            how = QStringLiteral("it was ended by signal %1 (%2) before it was ready")
                      .arg(WTERMSIG(status))
                      .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
        else
            how = QStringLiteral("it ended before it was ready");
        report(Program(), Failure::NoStart, how);
        return false;
    }

public:
    // True the first time in a run, for a request of this run: what told says is told once.
    bool tellOnce(bool& told, quint64 generation) {
        std::lock_guard<std::mutex> l(m_lock);
        return generation == m_generation && !std::exchange(told, true);
    }

private:
    // Called locked: whether a helper's start failed so lately that none is started now. The
    // pause doubles with each failure in a row.
    bool paused() const {
        if (m_failedStarts == 0) return false;
        const int first = testRetryFirstMs.load() > 0 ? testRetryFirstMs.load() : RetryFirstMs;
        const qint64 pause = std::min<qint64>(RetryMaxMs, qint64(first) << std::min(m_failedStarts - 1, 16));
        return Clock::now() < m_failedAt + milliseconds(std::max<qint64>(pause, first));
    }

    // Called locked: the next start waits a pause.
    void failedStart() {
        ++m_failedStarts;
        m_failedAt = Clock::now();
        m_free.notify_all();
    }

public:
    void started() {
        std::lock_guard<std::mutex> l(m_lock);
        m_failedStarts = 0;
    }

private:
    struct Work {
        pid_t pid;
        int fd;                          // the program's end of its socket
        int tier;
        const std::atomic<bool>* flag;   // the request's abandon flag
    };
    std::mutex m_lock;
    std::condition_variable m_free;
    std::vector<Helper> m_idle[2];
    int m_busy[2] = {0, 0};        // helpers at work for a request, or started for one
    int m_starting[2] = {0, 0};    // spares being started
    int m_want[2] = {0, 0};        // spares wanted
    int m_toCome[2] = {-1, -1};    // requests still to come that spares are for; -1: not known
    int m_wantNice[2] = {0, 0};
    std::vector<Work> m_working;
    int m_failedStarts = 0;
    Clock::time_point m_failedAt;
    bool m_missing = false;
    bool m_toldNoStart = false;
    bool m_toldUnconfined = false;
    bool m_toldFilterOnly = false;
    quint64 m_generation = 0;
    QHash<QString, int> m_stalls;
    std::condition_variable m_memoryFreed;
    quint32 m_reservedMB = 0;
    int m_warming = 0;
    bool m_held = false;
    Clock::time_point m_heldUntil;
    QHash<QString, Failure> m_failures;
};

Pool& pool() {
    // Never destroyed: a thread may still ask while the program ends. Its helpers end with it.
    static Pool* p = new Pool;
    static const struct Ender {
        ~Ender() { p->stop(); }
    } ender;
    return *p;
}

void Spawner::run(int nice) {
    setpriority(PRIO_PROCESS, pid_t(gettid()), nice);
    for (;;) {
        std::unique_lock<std::mutex> l(m_lock);
        const auto mine = [this, nice] {
            return std::find_if(m_jobs.begin(), m_jobs.end(), [nice](const Job* j) { return j->nice == nice; });
        };
        m_wake.wait_for(l, std::chrono::seconds(1), [&] { return mine() != m_jobs.end(); });
        for (auto it = mine(); it != m_jobs.end(); it = mine()) {
            Job* job = *it;
            m_jobs.erase(it);
            l.unlock();
            job->helper = start(job->program, job->nice, job->start);
            l.lock();
            job->done = true;
            m_done.notify_all();
        }
        l.unlock();
        pool().letGo(milliseconds(IdleMs));
    }
}

// Why a helper that stopped answering ended, when the file is to blame: a limit's status or a
// signal. One that exited of itself otherwise (it could not take the request, or could not stay
// confined) failed for reasons of its own.
std::optional<Failure> why(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == ExitLimit) return Failure::Memory;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return Failure::Budget;
    if (WIFSIGNALED(status)) return Failure::Crash;
    return std::nullopt;
}

// A share of the helpers' memory total held by a request until it ends.
struct Reservation {
    Pool& pool;
    quint32 mb = 0;
    ~Reservation() {
        if (mb) pool.unreserve(mb);
    }
};

}  // namespace

QString Program() {
    const QString named = qEnvironmentVariable("QV_PICTURE_HELPER");
    if (!named.isEmpty()) return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-picture");
}

int DecodingThreads() { return std::max(2, QThread::idealThreadCount()); }

int PoolSize() { return DecodingThreads() + WindowHelpers; }

void SetFailureReport(FailureFn f) { failureReport = f; }

void SetTestBounds(const TestBounds& b) {
    testWallMs = b.answerWallMs;
    testRetryFirstMs = b.retryFirstMs;
    testMemoryTotalMB = b.memoryTotalMB;
    testBudgetMs = b.budgetMs;
    testGrantWallMs = b.grantWallMs;
    testQueueWaitMs = b.queueWaitMs;
}

int MemoryTotalMB() {
    if (const int test = testMemoryTotalMB.load(); test > 0) return test;
    static const int total = [] {
        // A file of /proc says it is empty (size 0, at its end before it is read): read until the
        // read itself ends.
        QFile info(QStringLiteral("/proc/meminfo"));
        qint64 kb = 0;
        if (info.open(QIODevice::ReadOnly))
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.startsWith("MemTotal:")) kb = line.mid(9).trimmed().split(' ').value(0).toLongLong();
        return int(std::clamp<qint64>(kb / 1024 / MemoryShare, MemoryFloorMB, MemoryCapMB));
    }();
    return total;
}

int GrantMaxMB() {
    const int total = MemoryTotalMB();
    return std::min(total, std::max(total / GrantShare, GrantFloorMB));
}

void Hold() { pool().hold(true); }

// Spares start below the window's priority, the window's own included: their start (their program
// loaded and linked, their readers set up, about a tenth of a second of processor time each) takes
// nothing from the window's frames on a busy machine.
int spareNice() { return std::max(StripNice, windowNice()); }

void Start() {
    pool().hold(false);
    pool().want(WindowTier, 1, spareNice());
    // The program's end waits for no helper: its event loop's last word ends them all, before
    // the windows, the strip's loader and Qt's thread pool wait for their threads.
    static std::once_flag connected;
    if (QCoreApplication* app = QCoreApplication::instance(); app && Process::OnWindowThread())
        std::call_once(connected, [app] { QObject::connect(app, &QCoreApplication::aboutToQuit, app, &EndAll); });
}

void EndAll() {
    programEnding = true;
    pool().abandon(programEnding, true);
}

void StartStrip(int cells, int requests) {
    pool().want(StripTier, std::clamp(cells, 0, tierSize(StripTier)), spareNice(), requests);
}

void StripRequestDone() {
    // One that asked a helper was counted as it took it.
    if (!std::exchange(cameHere, false)) pool().came(StripTier);
}

Abandonable::Abandonable(const std::atomic<bool>& ending) : m_before(abandonFlag) { abandonFlag = &ending; }
Abandonable::~Abandonable() { abandonFlag = m_before; }

void Abandon(const std::atomic<bool>& ending) { pool().abandon(ending); }

bool WindowReady() { return pool().readyFor(WindowTier); }

bool Remembered(const QString& file) { return pool().failed(failureKey(file)); }

void Stop() { pool().stop(); }

std::vector<pid_t> Running() { return pool().running(); }

int Starts() { return starts; }

int MemoryAsks() { return memoryAsks; }

int MemoryHeldMB() { return int(pool().reserved()); }

Costs CostsSoFar() {
    Costs c;
    for (int k = 0; k < 4; ++k) c.asks[k] = asksOf[k];
    c.sparesStarted = sparesStarted;
    c.ownStarts = ownStarts;
    c.sparesUnused = sparesUnused;
    return c;
}

int StripHelpers() { return pool().runningOf(StripTier); }

PictureAnswer::Reply Ask(Kind kind, const QString& file, const QSize& box, quint8 flags) {
    PictureAnswer::Reply reply;
    PictureAnswer::Reply notNow;
    notNow.status = TooLarge;
    if (kind < 4) ++asksOf[kind];
    if (box.width() > MaxBoxSide || box.height() > MaxBoxSide) return reply;
    Pool& p = pool();
    const QString key = failureKey(file);
    if (p.failed(key)) return reply;
    Descriptors handed;
    const int picture = openFile(file);
    if (picture < 0) return reply;
    handed.fds.push_back(picture);
    Request r;
    r.kind = kind;
    r.flags = flags;
    r.boxWidth = std::max(0, box.width());
    r.boxHeight = std::max(0, box.height());
    QByteArray text;
    if (flags & Cache) {
        // The cache's files are opened here, their size checked before the helper reads them; it
        // is told what ties a thumbnail to the picture.
        for (const auto& [size, bit] : {std::pair{Thumbnails::NormalSize, CacheNormal}, std::pair{Thumbnails::LargeSize, CacheLarge}}) {
            const int fd = openFile(Thumbnails::CacheFolder(size) + QLatin1Char('/') + Thumbnails::CacheName(file),
                                    Thumbnails::MaxCacheFileBytes);
            if (fd < 0) continue;
            handed.fds.push_back(fd);
            r.caches |= bit;
        }
        text = Thumbnails::UriOf(file).toUtf8() + '\n' + Thumbnails::MTimeOf(file).toLatin1();
    }
    // Test runs name the file to the helper, so that a fault can pick it.
    if (qEnvironmentVariableIsSet("QV_PICTURE_HELPER_FAULT")) text += '\0' + QFile::encodeName(QFileInfo(file).fileName());
    if (text.size() > qsizetype(MaxTextBytes)) return reply;
    r.textBytes = quint32(text.size());
    if (abandoned()) return notNow;
    const quint64 generation = p.generation();

    // Strip threads run below the window's priority: so do the helpers that serve them.
    const int window = windowNice();
    const int mine = threadNice();
    const int tier = mine > window ? StripTier : WindowTier;
    // Every request holds its share of the helpers' memory while its helper works, and waits for a
    // busy helper or for memory no longer than a bound: the window's own thread not at all.
    const bool windowThread = Process::OnWindowThread();
    const auto by = [windowThread](milliseconds bound) { return windowThread ? Clock::now() : Clock::now() + bound; };
    Reservation memory{p};
    if (!p.reserve(FreeMB, by(grantWall()))) return notNow;
    memory.mb = FreeMB;
    Helper h = p.checkout(tier, std::max(mine, window), by(queueWait()), generation);
    if (h.pid < 0) return notNow;
    p.started();
    // The helper serves this request alone and is ended with it, whatever it answers: one that a
    // picture took over never sees another file.
    if (!p.working(h)) {
        end(h, true);
        p.release(tier);
        return notNow;
    }

    Clock::time_point deadline = Clock::now() + answerWall();
    const bool sent = sendRequest(h.fd, r, handed.fds) && writeAll(h.fd, text.constData(), size_t(text.size()));
    bool stalled = false;
    CpuBudget budget{h.cpuMs};
    const auto read = [&](void* into, qsizetype n) { return sent && readExact(h, into, n, deadline, stalled, &budget); };
    // A decode that needs more than FreeMB waits here for the rest of its need (no more than one
    // grant may hold); its helper is idle meanwhile. Its answer's bound starts once it is granted,
    // and is the grant's own.
    quint32 grantedMB = 0;
    const auto stage = [&](const QSize&, quint32 needMB) -> quint32 {
        if (needMB <= FreeMB) return needMB;
        ++memoryAsks;
        Grant g;
        if (needMB <= quint32(GrantMaxMB()) && p.reserve(needMB - FreeMB, by(grantWall()))) {
            memory.mb = needMB;
            g.grantMB = grantedMB = needMB;
            deadline = Clock::now() + grantWall();
        } else {
            deadline = Clock::now() + answerWall();
        }
        writeAll(h.fd, &g, sizeof g);
        return g.grantMB;
    };
    const PictureAnswer::Outcome outcome = PictureAnswer::Parse(read, kind, box, flags, reply, stage);
    // What the helper used, as /proc counts it: read before it is ended.
    const long long procEndMs = outcome == PictureAnswer::Outcome::Read && budget.seen ? cpuMsOf(h.pid) : -1;
    p.done(h.pid);
    const bool dropped = abandoned();
    // Either the helper is still at work (stalled, garbage came, or it answered), or it ended: its
    // status tells how (it closed its end only as it ended, so the kill no longer changes that).
    const int status = end(h, true);
    p.release(tier);
    if (dropped) return notNow;
    if (outcome == PictureAnswer::Outcome::Read) {
        // A refusal costs nothing; a decode that ran long and then gave up would cost as much again.
        // Charged only what this request used, by the helper's word and never more than /proc
        // counted: a helper's word alone never makes a file Slow.
        const quint32 said = reply.cpuMs >= h.cpuMs ? reply.cpuMs - h.cpuMs : 0;
        const quint32 counted = procEndMs >= budget.procStartMs ? quint32(procEndMs - budget.procStartMs) : 0;
        if (reply.status == Unreadable && std::min(said, counted) >= SlowCpuMs) p.remember(key, Failure::Slow);
        return reply;
    }
    // A helper that could not be sent the request is not the file's fault; nor is one that made no
    // progress or passed the wall-clock bound, unless that keeps happening on this file, or it held
    // memory the others may wait for.
    if (!sent) return notNow;
    if (stalled) {
        if (grantedMB) {
            if (p.remember(key, Failure::HeldMemory) && p.current(generation))
                report(file, Failure::HeldMemory, QString::number(grantedMB));
        } else if (p.stalledOn(key)) {
            p.remember(key, Failure::Stalled);
        }
        return notNow;
    }
    const std::optional<Failure> failure = budget.over                                  ? std::optional(Failure::Budget)
                                           : outcome == PictureAnswer::Outcome::Garbage ? std::optional(Failure::Garbage)
                                                                                        : why(status);
    if (failure && p.remember(key, *failure) && p.current(generation)) report(file, *failure);
    return failure ? reply : notNow;
}

}  // namespace PictureHelpers
