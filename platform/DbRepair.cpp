// The repair of a damaged SQLite file: a rebuilt copy beside it, checked, then written into the
// file itself under the file's exclusive lock, with the old bytes kept as a backup. Other
// workstations may have the file open all along: the file is never renamed or replaced under
// them, so whatever they commit lands in the one database, before the repair or after it.
// Neither the copy nor the backup is ever readable by more users than the file: the copy is
// owner-only, the backup gets the file's mode and group.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <thread>

#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/DbSteps.h"

namespace Db {

namespace {

Error fileError(const QString& what, const QString& path) {
    return Error{ErrFileStep, QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))};
}

// A file step of the repair, open to the test hook like a statement.
std::optional<Error> fileStep(const QString& what, const QString& path, const std::function<bool()>& op) {
    if (auto f = detail::checkStep(QStringLiteral("FILE %1 %2").arg(what, path)))
        return f;
    errno = 0;
    if (!op())
        return fileError(what, path);
    return std::nullopt;
}


// The repair's wait for the file's lock: as long as any connection's (the busy timeout), in the
// steps SQLite's own wait takes, and each wait a step of the test hook, so that a test can make
// another connection act while the repair waits.
struct LockWait {
    QString file;
    QElapsedTimer waited;
};

int waitForLock(void* arg, int tries) {
    static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto* w = static_cast<LockWait*>(arg);
    if (tries == 0) w->waited.start();
    if (detail::checkStep(QStringLiteral("WAIT ") + w->file))
        return 0;
    const qint64 left = BusyTimeout() - w->waited.elapsed();
    if (left <= 0)
        return 0;
    const int pause = pauses[std::min<size_t>(size_t(tries), std::size(pauses) - 1)];
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(pause, left)));
    return 1;
}

// Which file a database file is and which rebuild of it: its device and inode, and the schema
// cookie of its header (bytes 40-43). The cookie changes when the file is rebuilt in place: the
// online backup a repair writes the file with always sets it one past the file's own (so does a
// VACUUM, and so does a change of the schema). A commit of rows leaves it as it is, where the
// header's change counter (bytes 24-27) moves with every commit: a repair waiting for the lock
// while other workstations commit would take the counter's change for a repair that never ran.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    quint32 cookie = 0;
    bool operator==(const FileState&) const = default;
};

// The state of file, its header read through the connection's own handle of it: opening the file
// a second time and closing it would drop every POSIX lock this process holds on it.
std::optional<FileState> stateOf(const QString& file, sqlite3* handle) {
    struct stat st {};
    sqlite3_file* f = nullptr;
    if (!handle || ::stat(QFile::encodeName(file).constData(), &st) != 0 ||
        sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return std::nullopt;
    unsigned char cookie[4] = {};
    const int rc = f->pMethods->xRead(f, cookie, int(sizeof cookie), 40);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return std::nullopt;
    return FileState{st.st_dev, st.st_ino,
                     quint32(cookie[0]) << 24 | quint32(cookie[1]) << 16 | quint32(cookie[2]) << 8 | cookie[3]};
}

// The file this thread last met damage in, and its state then. A repair takes it: the damage
// is handled by the thread that met it (its failure path logs it at once), and one note serves
// one repair.
struct DamageMet {
    QString file;
    FileState state;
};
thread_local std::optional<DamageMet> damageMet;

std::optional<FileState> takeDamageMet(const QString& file) {
    std::optional<FileState> met;
    if (damageMet && damageMet->file == file)
        met = damageMet->state;
    damageMet.reset();
    return met;
}

// Whether the file, read through the session that holds its lock, is damaged; the failure when
// it cannot be told.
std::optional<Error> checkDamaged(Session& s, bool& damaged) {
    const Result found = s.query(QStringLiteral("PRAGMA main.integrity_check"));
    if (!found) {
        if (!IsDamage(s.errorNumber()))
            return s.error();
        damaged = true;
        return std::nullopt;
    }
    damaged = !(found->size() == 1 && found->front().value(0).toString() == QLatin1String("ok"));
    return std::nullopt;
}

bool removeIfThere(const QString& path) {
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies whatever rows each table still yields into the attached "fresh" database, keeping
// their rowids. A damaged stretch is closed in from both sides: read upward until the damage,
// downward from the top until it, then probe inside the stretch in growing steps for rows that
// can still be reached. A row the fresh schema refuses is dropped; any other write failure
// stops the copy.
std::optional<Error> salvageRows(Session& s, const std::vector<TableColumns>& tables) {
    for (const TableColumns& t : tables) {
        QStringList quoted, marks;
        for (const QString& c : t.columns) {
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        const QString cols = quoted.join(QStringLiteral(", "));
        const QString table = QLatin1Char('"') + t.table + QLatin1Char('"');
        const QString select = QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid > ? AND rowid < ? ORDER BY rowid").arg(cols, table);
        const QString insert = QStringLiteral("INSERT INTO fresh.%1 (rowid, %2) VALUES (?, %3)")
                                   .arg(table, cols, marks.join(QStringLiteral(", ")));
        std::optional<Error> writeFailure;
        // Rows strictly between lo and hi are still to be read.
        qint64 lo = std::numeric_limits<qint64>::min();
        qint64 hi = std::numeric_limits<qint64>::max();
        // Reads (from, hi) upward or (lo, to) downward; true when it reached the other end.
        auto scan = [&](bool up, qint64 from, qint64 to, bool& any) {
            return s.each(up ? select : select + QStringLiteral(" DESC"), {from, to}, [&](const Row& r) {
                QVariantList vals;
                for (int i = 0; i < r.count(); ++i)
                    vals << r.value(i);
                (up ? lo : hi) = r.value(0).toLongLong();
                any = true;
                if (!s.exec(insert, vals) && (s.errorNumber() & 0xFF) != SQLITE_CONSTRAINT) {
                    writeFailure = s.error();
                    return false;
                }
                return true;
            });
        };
        int budget = 200;  // failed reads allowed per table
        for (bool open = true; open && !writeFailure;) {
            bool any = false;
            if (scan(true, lo, hi, any) || writeFailure || scan(false, lo, hi, any) || writeFailure)
                break;
            // Both ends stop at damage: probe upward from lo in doubling steps for an island of
            // readable rows, then close in on what is left of the stretch.
            open = false;
            for (quint64 step = 1; --budget > 0 && step <= (quint64(1) << 62); step *= 2) {
                if (quint64(hi) - quint64(lo) <= step)
                    break;
                bool found = false;
                if (scan(true, qint64(quint64(lo) + step), hi, found) || writeFailure)
                    break;  // read to the top: nothing left
                if (found) {
                    open = true;
                    break;
                }
            }
        }
        if (writeFailure)
            return writeFailure;
    }
    return std::nullopt;
}

// An empty file only the owner can open, for the copy to be written into: VACUUM INTO and the
// schema both take an empty file, and the rows never sit in a file others may read.
bool createPrivate(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

// Keeps the old file's bytes beside it as the backup, made owner-only and then given the old
// file's group and mode, and synced before anything is written into the file. The bytes are read
// through the session's own handle of the file: the session holds the file's exclusive lock, so
// they are the database as it stands (a hot journal was rolled back when the lock was taken).
// The file is never opened a second time here: closing any other descriptor of it would drop
// every POSIX lock this process holds on it, the exclusive lock included, and other
// workstations would commit into the file while it is copied and rewritten.
bool keepBackup(Session& s, const QString& file, const QString& backup) {
    sqlite3* live = detail::sqliteHandle(s.connectionName());
    sqlite3_file* in = nullptr;
    if (!live || sqlite3_file_control(live, "main", SQLITE_FCNTL_FILE_POINTER, &in) != SQLITE_OK || !in || !in->pMethods) {
        errno = EBADF;
        return false;
    }
    if (!createPrivate(backup))
        return false;
    QFile out(backup);
    sqlite3_int64 size = 0;
    bool ok = in->pMethods->xFileSize(in, &size) == SQLITE_OK && out.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; ok && at < size; at += chunk.size()) {
        const int n = int(std::min<sqlite3_int64>(chunk.size(), size - at));
        ok = in->pMethods->xRead(in, chunk.data(), n, at) == SQLITE_OK && out.write(chunk.constData(), n) == n;
    }
    ok = ok && out.flush() && detail::matchAccess(out.handle(), file, 07777);
    out.close();
    ok = ok && out.error() == QFileDevice::NoError && syncFile(backup);
    if (!ok) {
        const int saved = errno;
        QFile::remove(backup);
        errno = saved;
    }
    return ok;
}

// Writes the checked copy into the live file through SQLite's online backup, on the session
// that holds the file's exclusive lock: the pages change inside one journalled transaction of
// that file (a crash halfway leaves the old database, rolled back by the next opener), the file
// keeps its inode, mode and group, and every other connection, of this process or of another
// workstation, sees the change through SQLite's own locking the next time it reads; none of
// them ever writes into a file that is no longer the database.
std::optional<Error> restoreInto(Session& s, const QString& copy) {
    if (auto f = detail::checkStep(QStringLiteral("FILE restore ") + copy))
        return f;
    sqlite3* live = detail::sqliteHandle(s.connectionName());
    if (!live)
        return Error{ErrCantOpen, QStringLiteral("the database is not open")};
    sqlite3* source = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(copy).constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        if (sqlite3_backup* b = sqlite3_backup_init(live, "main", source, "main")) {
            rc = sqlite3_backup_step(b, -1);
            const int finished = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = finished;
        } else {
            rc = sqlite3_extended_errcode(live);
        }
    }
    std::optional<Error> failure;
    if (rc != SQLITE_OK)
        failure = Error{rc, QStringLiteral("cannot write the repaired copy into %1: %2")
                                .arg(s.connectionName(), QString::fromUtf8(sqlite3_errstr(rc)))};
    sqlite3_close_v2(source);
    return failure;
}

// Puts the checked copy in place: the old file's bytes first go to a backup beside it, then the
// copy's pages are written into the file itself, still under the exclusive lock.
std::optional<Error> install(Session& s, const QString& file, const QString& tempFile, QString& backup) {
    const QString base = file + QStringLiteral(".bak-") + Clock::Now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    backup = base;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = base + QStringLiteral("-%1").arg(n);
    if (auto e = fileStep(QStringLiteral("backup"), backup, [&] { return keepBackup(s, file, backup); }))
        return e;
    return restoreInto(s, tempFile);
}

// The rows of each table in the database attached as `schema`; -1 for a table that cannot be
// counted. A damaged table's count is often still read whole from one of its indexes; a damaged
// index's table is counted by reading the table itself.
std::vector<qint64> countRows(Session& s, const QString& schema, const std::vector<TableColumns>& tables) {
    std::vector<qint64> counts;
    for (const TableColumns& t : tables) {
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1.\"%2\"").arg(schema, t.table);
        auto n = s.scalar(count);
        if (!n) n = s.scalar(count + QStringLiteral(" NOT INDEXED"));
        counts.push_back(n ? n->toLongLong() : -1);
    }
    return counts;
}

}  // namespace

namespace detail {

void noteDamage(const QString& file, const QString& connection) {
    if (file.isEmpty())
        return;
    if (const auto state = stateOf(file, sqliteHandle(connection)))
        damageMet = DamageMet{file, *state};
}

bool matchAccess(int fd, const QString& databaseFile, unsigned mask) {
    struct stat db {};
    struct stat own {};
    if (::stat(QFile::encodeName(databaseFile).constData(), &db) != 0 || ::fstat(fd, &own) != 0)
        return false;
    mode_t mode = db.st_mode & mode_t(mask);
    if (own.st_gid != db.st_gid && ::fchown(fd, uid_t(-1), db.st_gid) != 0)
        mode &= ~mode_t(S_IRWXG);
    return ::fchmod(fd, mode) == 0;
}

}  // namespace detail

std::optional<Error> RepairFile(const QString& file, const QString& tempFile,
                                const std::function<bool(const QString&)>& createSchema,
                                const std::vector<TableColumns>& tables, RepairReport* report) {
    // Without the file a leftover copy may be all there is: leave it for someone to look at.
    if (!QFileInfo::exists(file))
        return Error{ErrCantOpen, QStringLiteral("the database file is missing: ") + file};

    // What this thread met; whatever the repair's own statements meet is forgotten with it.
    const std::optional<FileState> met = takeDamageMet(file);
    struct ForgetMet {
        ~ForgetMet() { damageMet.reset(); }
    } forgetMet;

    LockWait wait{file, {}};   // outlives the session that waits with it
    Session s(file);
    if (!s.ok())
        return s.error();
    if (sqlite3* live = detail::sqliteHandle(s.connectionName()))
        sqlite3_busy_handler(live, waitForLock, &wait);
    // Exclusive locking mode keeps the lock BEGIN EXCLUSIVE takes until this session closes,
    // so nobody writes to the file while it is copied and rewritten: another workstation's
    // commit waits for it (and is refused after its busy timeout, keeping nothing). The mode is
    // set once the lock is held: set before, the shared lock the wait starts with would be kept
    // through the wait, and a workstation's COMMIT, which waits for readers to leave, would be
    // refused for it. Any other connection that holds a lock makes this fail after the busy
    // timeout, and nothing is touched.
    if (!s.exec(QStringLiteral("BEGIN EXCLUSIVE")) || !s.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) ||
        !s.exec(QStringLiteral("COMMIT")))
        return s.error();
    if (report)
        *report = RepairReport{};
    // Workstations that met the same damage each come here, one after another, and the first
    // repairs. The others find the file rebuilt since they met its damage: it is left as it is,
    // unchecked, with no backup, and the operation that met the damage can run again. A file
    // still as it was when the damage was met needs no check to be known damaged.
    const auto now = met ? stateOf(file, detail::sqliteHandle(s.connectionName())) : std::nullopt;
    if (now && !(*now == *met)) {
        if (report)
            report->repairedElsewhere = true;
        return std::nullopt;
    }

    // Workstations kept waiting from now on are told why.
    const RepairMarker marker(file);
    // Asked to repair without a damage met here (or its file's state unknown): the file itself
    // tells, and a sound one is left as it is.
    if (!now) {
        bool damaged = false;
        if (auto e = checkDamaged(s, damaged))
            return e;
        if (!damaged)
            return std::nullopt;
    }

    const QString journal = tempFile + QStringLiteral("-journal");
    auto clearTemp = [&]() -> std::optional<Error> {
        if (auto e = fileStep(QStringLiteral("remove"), tempFile, [&] { return removeIfThere(tempFile); }))
            return e;
        if (auto e = fileStep(QStringLiteral("remove"), journal, [&] { return removeIfThere(journal); }))
            return e;
        return fileStep(QStringLiteral("create"), tempFile, [&] { return createPrivate(tempFile); });
    };
    if (auto e = clearTemp())
        return e;

    // VACUUM INTO rebuilds every table and index when all table rows can still be read.
    bool copied = s.exec(QStringLiteral("VACUUM INTO ?"), {tempFile}).has_value() && !CheckIntegrity(tempFile);
    // What the damaged file held, for the account of what a salvage lost; a whole copy lost nothing.
    std::vector<qint64> before;
    if (!copied) {
        before = countRows(s, QStringLiteral("main"), tables);
        if (auto e = clearTemp())
            return e;
        if (!createSchema(tempFile))
            return Error{ErrFileStep, QStringLiteral("cannot create the schema in ") + tempFile};
        if (!s.exec(QStringLiteral("ATTACH DATABASE ? AS fresh"), {tempFile}))
            return s.error();
        // The copy is checked and synced before it is used, so it needs no journal of its own.
        std::optional<Error> e;
        if (!s.exec(QStringLiteral("PRAGMA fresh.journal_mode = OFF")) || !s.exec(QStringLiteral("PRAGMA fresh.synchronous = OFF")))
            e = s.error();
        if (!e)
            e = salvageRows(s, tables);
        if (!s.exec(QStringLiteral("DETACH DATABASE fresh")) && !e)
            e = s.error();
        if (e)
            return e;
        if (auto bad = CheckIntegrity(tempFile))
            return bad;
    }
    if (!s.exec(QStringLiteral("ATTACH DATABASE ? AS counted"), {tempFile}))
        return s.error();
    const std::vector<qint64> kept = countRows(s, QStringLiteral("counted"), tables);
    if (!s.exec(QStringLiteral("DETACH DATABASE counted")))
        return s.error();
    QString backup;
    if (auto e = install(s, file, tempFile, backup))
        return e;
    if (report) {
        report->repaired = true;
        report->backup = backup;
        report->tables.clear();
        for (size_t i = 0; i < tables.size(); ++i) {
            // A salvage knows its losses only from what the damaged file could still count.
            const qint64 had = copied ? kept[i] : before[i] < 0 ? -1 : std::max(before[i], kept[i]);
            report->tables.push_back({tables[i].table, had, std::max<qint64>(kept[i], 0)});
        }
    }
    // The copy is inside the file now; a leftover would only be removed by the next repair.
    removeIfThere(tempFile);
    removeIfThere(journal);
    return std::nullopt;
}


}  // namespace Db
