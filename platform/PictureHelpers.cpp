#include "platform/PictureHelpers.h"

#include "platform/ThumbCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace PictureHelpers {

using namespace PictureProtocol;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<FailureFn> failureReport{nullptr};

void report(const QString& file, Failure why) {
    if (const FailureFn f = failureReport.load()) f(file, why);
}

// One helper: its process and the program's end of the socket that is its standard input and
// output. A socket, not a pipe, so that writing to a helper that has died fails with an error
// (MSG_NOSIGNAL) instead of a SIGPIPE for the whole program.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    bool ready = false;
};

Helper spawn(const QString& program) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed) {
        ::close(fds[0]);
        return {};
    }
    return Helper{pid, fds[0], false};
}

// Ends a helper for good: killed, then waited for, so no process is left behind. The status it
// ended with; -1 when it could not be had.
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

// Waits until fd has bytes or deadline passes.
bool await(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, int(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Reads exactly n bytes before deadline (which may move while it reads); late, when given, is set
// when the deadline passed first.
bool readExact(int fd, void* into, qsizetype n, const Clock::time_point& deadline, bool* late = nullptr) {
    auto* p = static_cast<char*>(into);
    while (n > 0) {
        if (!await(fd, deadline)) {
            if (late) *late = Clock::now() >= deadline;
            return false;
        }
        const ssize_t got = ::recv(fd, p, size_t(n), 0);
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

// A file that failed is known by its path, size and modification time: a changed file is tried again.
QString failureKey(const QString& file) {
    const QFileInfo info(file);
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

class Pool {
public:
    // A helper ready for one request; none (pid -1) when no helper can be started.
    Helper checkout() {
        std::unique_lock<std::mutex> l(m_lock);
        m_free.wait(l, [this] { return m_broken || !m_idle.empty() || m_busy + int(m_idle.size()) < PoolSize(); });
        if (m_broken) return {};
        ++m_busy;
        Helper h;
        if (!m_idle.empty()) {
            h = m_idle.back();
            m_idle.pop_back();
        }
        l.unlock();
        // One that ended while it waited (killed from outside) is no one's fault: another takes its place.
        if (h.pid > 0 && waitpid(h.pid, nullptr, WNOHANG) != 0) {
            ::close(h.fd);
            h = Helper{};
        }
        if (h.pid < 0) h = spawn(Program());
        if (h.pid > 0 && !h.ready) {
            quint32 magic = 0;
            h.ready = readExact(h.fd, &magic, sizeof magic, Clock::now() + std::chrono::milliseconds(StartMs)) &&
                      magic == ReadyMagic;
        }
        if (h.pid > 0 && h.ready) return h;
        end(h, true);
        fail();
        return {};
    }

    void giveBack(Helper h) {
        std::lock_guard<std::mutex> l(m_lock);
        --m_busy;
        m_idle.push_back(h);
        m_free.notify_one();
    }

    // A helper that was ended: another takes its place at once, starting while the program goes on.
    void replace() {
        bool broken;
        {
            std::lock_guard<std::mutex> l(m_lock);
            broken = m_broken;
        }
        Helper fresh = broken ? Helper{} : spawn(Program());
        std::lock_guard<std::mutex> l(m_lock);
        --m_busy;
        if (fresh.pid > 0) m_idle.push_back(fresh);
        m_free.notify_one();
    }

    void start() {
        std::lock_guard<std::mutex> l(m_lock);
        while (!m_broken && m_busy + int(m_idle.size()) < PoolSize()) {
            const Helper h = spawn(Program());
            if (h.pid < 0) break;
            m_idle.push_back(h);
        }
    }

    void stop() {
        std::vector<Helper> idle;
        {
            std::lock_guard<std::mutex> l(m_lock);
            idle.swap(m_idle);
            m_broken = false;
            m_brokenTold = false;
            m_failures.clear();
        }
        // A helper whose standard input ends, ends; one that has not within a moment is killed.
        for (Helper& h : idle) {
            ::close(h.fd);
            h.fd = -1;
        }
        const Clock::time_point grace = Clock::now() + std::chrono::milliseconds(StopMs);
        for (Helper& h : idle) {
            while (Clock::now() < grace && waitpid(h.pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (waitpid(h.pid, nullptr, WNOHANG) == 0) end(h, true);
        }
    }

    // The failure remembered for file, if any.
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

private:
    void fail() {
        bool tell = false;
        {
            std::lock_guard<std::mutex> l(m_lock);
            --m_busy;
            m_broken = true;
            tell = !m_brokenTold;
            m_brokenTold = true;
            m_free.notify_all();
        }
        if (tell) report(Program(), Failure::NoHelper);
    }

    std::mutex m_lock;
    std::condition_variable m_free;
    std::vector<Helper> m_idle;
    int m_busy = 0;
    bool m_broken = false;
    bool m_brokenTold = false;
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

// Why a helper that stopped answering ended.
Failure why(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == ExitLimit) return Failure::Limit;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return Failure::Limit;
    return Failure::Crash;
}

}  // namespace

QString Program() {
    const QString named = qEnvironmentVariable("QV_PICTURE_HELPER");
    if (!named.isEmpty()) return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-picture");
}

int DecodingThreads() { return std::max(2, QThread::idealThreadCount()); }

int PoolSize() { return DecodingThreads() + 1; }

void SetFailureReport(FailureFn f) { failureReport = f; }

void Start() { pool().start(); }

bool Remembered(const QString& file) { return pool().failed(failureKey(file)); }

void Stop() { pool().stop(); }

PictureAnswer::Reply Ask(Kind kind, const QString& file, const QSize& box, quint8 flags) {
    PictureAnswer::Reply reply;
    QByteArray path = QFile::encodeName(file);
    if (path.isEmpty() || path.contains('\0')) return reply;
    // The helper reads the cache the program writes, whatever environment the helper started with.
    if (flags & Cache) path += '\0' + QFile::encodeName(Thumbnails::CacheHome());
    if (path.size() > qsizetype(MaxPathBytes) || box.width() > MaxBoxSide ||
        box.height() > MaxBoxSide)
        return reply;
    Pool& p = pool();
    const QString key = failureKey(file);
    if (p.failed(key)) return reply;
    Helper h = p.checkout();
    if (h.pid < 0) return reply;

    Request r;
    r.kind = kind;
    r.flags = flags;
    r.boxWidth = std::max(0, box.width());
    r.boxHeight = std::max(0, box.height());
    r.pathBytes = quint32(path.size());
    const Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + std::chrono::milliseconds(HeaderMs);
    const bool sent = writeAll(h.fd, &r, sizeof r) && writeAll(h.fd, path.constData(), size_t(path.size()));
    bool late = false;
    const auto read = [&](void* into, qsizetype n) { return sent && readExact(h.fd, into, n, deadline, &late); };
    // The deadline grows with the picture the header reports, within its cap.
    const auto stage = [&](const QSize& stored) {
        const qint64 pixels = stored.isValid() ? qint64(stored.width()) * stored.height() : 0;
        deadline = start + std::chrono::milliseconds(std::min<qint64>(CapMs, BaseMs + pixels / PixelsPerMs));
    };
    const PictureAnswer::Outcome outcome = PictureAnswer::Parse(read, kind, box, flags, reply, stage);
    if (outcome == PictureAnswer::Outcome::Read) {
        // A refusal costs nothing; a decode that ran long and then gave up would cost as much again.
        if (reply.status == Unreadable && Clock::now() - start >= std::chrono::milliseconds(SlowMs))
            p.remember(key, Failure::Slow);
        if (reply.cpuMs >= RetireCpuMs) {
            end(h, false);
            p.replace();
        } else {
            p.giveBack(h);
        }
        return reply;
    }
    Failure failure = Failure::Garbage;
    if (outcome == PictureAnswer::Outcome::Broken) {
        // Either the helper is still at work past the deadline, or it ended (its status tells how:
        // it closed its end only as it ended, so the kill no longer changes that status).
        const int status = end(h, true);
        failure = late ? Failure::Deadline : why(status);
    } else {
        end(h, true);
    }
    p.replace();
    if (p.remember(key, failure)) report(file, failure);
    return PictureAnswer::Reply{};
}

}  // namespace PictureHelpers
