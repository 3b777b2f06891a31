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

#include "platform/system/Clock.h"
#include "platform/db/Db.h"
#include "platform/db/DbSteps.h"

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

// A name given or taken in a folder lasts a crash only once the folder itself is synced.
bool syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Where the backup is written until it is whole: never a backup's name, so a repair that dies
// while writing it leaves nothing that looks like a backup, only this, which the next start
// removes (CleanDeadRepair). One repair of a file runs at a time (its exclusive lock), so one
// name serves.
QString partialBackupOf(const QString& file) { return file + QStringLiteral(".repair-backup"); }

// Gives the whole backup its name: a hard link, which never replaces a file already bearing
// the name, then the temporary name dropped; where the file system has no hard links, a rename
// after a look (the file's exclusive lock keeps other repairs out meanwhile). The folder is
// synced after, so the name survives a crash as the bytes do.
bool publishBackup(const QString& partial, const QString& backup) {
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(backup);
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) != 0)
            return false;
    } else {
        if (errno == EEXIST)
            return false;
        if (QFileInfo::exists(backup)) {
            errno = EEXIST;
            return false;
        }
        if (::rename(from.constData(), to.constData()) != 0)
            return false;
    }
    return syncFolderOf(backup);
}

// Whether every index of the damaged file reads to its end. VACUUM INTO copies each index
// from its own pages (SQLite's transfer between twin tables), so an index that cannot be read
// makes it fail, and only once it has copied the tables before it: on an archive whose media
// sit in the rows, most of a rebuild thrown away. An index read alone costs a small part of
// that. An index that cannot be read this way (a partial one) is left to VACUUM INTO.
bool indexesReadable(Session& s) {
    const Result indexes = s.query(QStringLiteral("SELECT name, tbl_name FROM main.sqlite_master WHERE type = 'index'"));
    if (!indexes)
        return !IsDamage(s.errorNumber());
    for (const Row& r : *indexes) {
        const QString read = QStringLiteral("SELECT count(rowid) FROM main.%1 INDEXED BY %2")
                                 .arg(detail::quotedName(r.text(QStringLiteral("tbl_name"))), detail::quotedName(r.text(QStringLiteral("name"))));
        if (!s.scalar(read) && IsDamage(s.errorNumber()))
            return false;
    }
    return true;
}

// Copies whatever rows each table still yields into the attached "fresh" database, keeping
// their rowids: each table with one INSERT ... SELECT, which reads the table's own b-tree
// (NOT INDEXED: a plain SELECT of a few columns would read a covering index instead, and the
// damage may be there). A table that cannot be read to its end is copied in rowid ranges, a
// failing range split in two until what fails is one row, which is lost; a range's failed copy
// leaves nothing behind (the fresh file keeps a rollback journal in memory). Ranges are read
// through the table's b-tree from the first rowid asked for, so a range ending before the
// damage copies whole, and rows behind a damaged page are still reached by the ranges that
// start past it. A row the fresh schema refuses is dropped; any other failure than damage
// stops the copy.
std::optional<Error> copyTables(Session& s, const std::vector<TableColumns>& tables) {
    for (const TableColumns& t : tables) {
        QStringList quoted;
        for (const QString& c : t.columns)
            quoted << detail::quotedName(c);
        const QString cols = quoted.join(QStringLiteral(", "));
        const QString table = detail::quotedName(t.table);
        // An older archive may lack a table the fresh schema has: it has no rows to copy.
        const auto held = s.scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' "
                                                  "AND name = ? COLLATE NOCASE"),
                                   {t.table});
        if (!held)
            return s.error();
        if (held->toLongLong() == 0)
            continue;
        const QString copy = QStringLiteral("INSERT OR IGNORE INTO fresh.%1 (rowid, %2) SELECT rowid, %2 FROM main.%1 NOT INDEXED")
                                 .arg(table, cols);
        if (s.exec(copy))
            continue;
        if (!IsDamage(s.errorNumber()))
            return s.error();
        qint64 first = std::numeric_limits<qint64>::min();
        qint64 last = std::numeric_limits<qint64>::max();
        if (const Result ends = s.query(QStringLiteral("SELECT min(rowid), max(rowid) FROM main.%1 NOT INDEXED").arg(table));
            ends && !ends->empty() && !ends->front().value(0).isNull()) {
            first = ends->front().value(0).toLongLong();
            last = ends->front().value(1).toLongLong();
        }
        const QString inRange = copy + QStringLiteral(" WHERE rowid BETWEEN ? AND ?");
        // Failed reads allowed per table: enough to close in on every damaged page of a big
        // table, few enough that a table damaged all through is given up in seconds.
        int budget = 20000;
        // Still to copy; the lower half of a split goes on last, to be taken first, so that the
        // rows go in in their order.
        std::vector<std::pair<qint64, qint64>> ranges{{first, last}};
        while (!ranges.empty()) {
            const auto [from, to] = ranges.back();
            ranges.pop_back();
            if (s.exec(inRange, {from, to}))
                continue;
            if (!IsDamage(s.errorNumber()))
                return s.error();
            if (from == to || --budget <= 0)
                continue;
            const qint64 middle = qint64(quint64(from) + (quint64(to) - quint64(from)) / 2);
            ranges.push_back({middle + 1, to});
            ranges.push_back({from, middle});
        }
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
//   It costs a copy of the file plus what its safety needs: every old page written to the
// rollback journal, which is synced before the first page of the file is overwritten, then the
// copy's pages written and the file synced. SQLite's pager does it page by page, three writes a
// page to the journal and a sync of it whenever its cache spills, so in time it is several
// plain copies (bench/README.md); a larger cache, fewer syncs, measured no faster. All pages go
// in one step: the lock is held throughout anyway, and steps with pauses between them would
// only keep everyone out for longer.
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

// The name the backup of `file` will bear: the time, and a number after it when a backup of the
// same second is there.
QString backupName(const QString& file) {
    const QString base = file + QStringLiteral(".bak-") + Clock::Now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString backup = base;
    for (int n = 2; QFileInfo::exists(backup) && n < 10000; ++n)
        backup = base + QStringLiteral("-%1").arg(n);
    return backup;
}

// Keeps the old file's bytes as `backup`: written whole under the temporary name, synced, then
// named. A leftover of a repair that died is the file as that repair found it, and may be
// partial: it goes first.
std::optional<Error> writeBackup(Session& s, const QString& file, const QString& backup) {
    const QString partial = partialBackupOf(file);
    if (auto e = fileStep(QStringLiteral("remove"), partial, [&] { return removeIfThere(partial); }))
        return e;
    if (auto e = fileStep(QStringLiteral("backup"), partial, [&] { return keepBackup(s, file, partial); }))
        return e;
    if (auto e = fileStep(QStringLiteral("name"), backup, [&] { return publishBackup(partial, backup); })) {
        QFile::remove(partial);
        return e;
    }
    return std::nullopt;
}

// The rows of each table in the database attached as `schema`; -1 for a table that cannot be
// counted. A damaged table's count is often still read whole from one of its indexes (COUNT(*)
// takes the smallest, or the table when none is smaller); a damaged index's table is counted by
// reading the table itself.
std::vector<qint64> countRows(Session& s, const QString& schema, const std::vector<TableColumns>& tables) {
    std::vector<qint64> counts;
    for (const TableColumns& t : tables) {
        const QString table = schema + QLatin1Char('.') + detail::quotedName(t.table);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + table;
        auto n = s.scalar(count);
        if (!n) n = s.scalar(count + QStringLiteral(" NOT INDEXED"));
        if (!n) {
            const Result indexes = s.query(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'index' "
                                                          "AND tbl_name = ? COLLATE NOCASE").arg(schema),
                                           {t.table});
            for (const Row& r : indexes.value()) {
                n = s.scalar(QStringLiteral("SELECT count(1) FROM %1 INDEXED BY %2").arg(table, detail::quotedName(r.value(0).toString())));
                if (n) break;
            }
        }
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
                                const std::vector<TableColumns>& tables, RepairReport* report,
                                const RepairAccount& account, const RepairProgress& progress) {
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
    // Until the write-back begins, a repair that ends early (failed, stopped) leaves the file as
    // it found it and nothing of its own beside it: the copy, its journal, a backup not yet whole.
    // Declared after the marker, so it goes while the marker and the lock are still held.
    struct Leftovers {
        QStringList paths;
        bool keep = false;
        ~Leftovers() {
            if (!keep)
                for (const QString& p : paths) removeIfThere(p);
        }
    } leftovers{{tempFile, journal, partialBackupOf(file)}};
    auto clearTemp = [&]() -> std::optional<Error> {
        if (auto e = fileStep(QStringLiteral("remove"), tempFile, [&] { return removeIfThere(tempFile); }))
            return e;
        if (auto e = fileStep(QStringLiteral("remove"), journal, [&] { return removeIfThere(journal); }))
            return e;
        return fileStep(QStringLiteral("create"), tempFile, [&] { return createPrivate(tempFile); });
    };
    if (auto e = clearTemp())
        return e;

    // Steps told: each table copied (all of them at once when VACUUM INTO copies the file), the
    // check of the copy, the backup, the write-back.
    const int tableSteps = std::max(1, int(tables.size()));
    const int steps = tableSteps + 3;
    const Error stopped{ErrRepairStopped, QStringLiteral("the repair was stopped before it changed the file")};
    auto go = [&](int step, const QString& what) { return !progress || progress(step, steps, what); };

    // VACUUM INTO rebuilds every table and index, as they were, when all of them can still be
    // read; otherwise each table is copied into a fresh schema and its indexes built anew.
    if (!go(1, QStringLiteral("Copying the archive into a new file")))
        return stopped;
    bool copied = indexesReadable(s) && s.exec(QStringLiteral("VACUUM INTO ?"), {tempFile}).has_value();
    if (copied) {
        if (!go(tableSteps + 1, QStringLiteral("Checking the repaired copy")))
            return stopped;
        copied = !CheckIntegrity(tempFile);
    }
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
        // The copy is checked before it is used and is never the only one, so it is not synced;
        // its journal, in memory, only lets a failed range's copy leave nothing behind.
        std::optional<Error> e;
        if (!s.exec(QStringLiteral("PRAGMA fresh.journal_mode = MEMORY")) || !s.exec(QStringLiteral("PRAGMA fresh.synchronous = OFF")))
            e = s.error();
        for (size_t i = 0; !e && i < tables.size(); ++i) {
            if (!go(int(i) + 1, QStringLiteral("Copying the rows of %1").arg(tables[i].table)))
                e = stopped;
            else
                e = copyTables(s, {tables[i]});
        }
        if (!s.exec(QStringLiteral("DETACH DATABASE fresh")) && !e)
            e = s.error();
        if (e)
            return e;
        if (!go(tableSteps + 1, QStringLiteral("Checking the repaired copy")))
            return stopped;
        if (auto bad = CheckIntegrity(tempFile))
            return bad;
    }
    if (!s.exec(QStringLiteral("ATTACH DATABASE ? AS counted"), {tempFile}))
        return s.error();
    const std::vector<qint64> kept = countRows(s, QStringLiteral("counted"), tables);
    if (!s.exec(QStringLiteral("DETACH DATABASE counted")))
        return s.error();

    // The account as it will stand once the copy is in place, written into the copy itself: a
    // repair that is killed after the write-back still leaves the file saying what it did.
    RepairReport done;
    done.repaired = true;
    done.backup = backupName(file);
    for (size_t i = 0; i < tables.size(); ++i) {
        // A salvage knows its losses only from what the damaged file could still count.
        const qint64 had = copied ? kept[i] : before[i] < 0 ? -1 : std::max(before[i], kept[i]);
        done.tables.push_back({tables[i].table, had, std::max<qint64>(kept[i], 0)});
    }
    if (account) {
        Session copy(tempFile);
        if (!copy.ok())
            return copy.error();
        if (auto e = account(copy, done))
            return e;
    }

    if (!go(tableSteps + 2, QStringLiteral("Keeping the damaged file as a backup")))
        return stopped;
    if (auto e = writeBackup(s, file, done.backup))
        return e;
    // Stopped now, the backup of a file left as it was would only be a copy of it.
    if (!go(tableSteps + 3, QStringLiteral("Writing the repaired copy into the archive"))) {
        QFile::remove(done.backup);
        return stopped;
    }
    // From here on the copy is the file's future: a failed write-back is rolled back by SQLite and
    // leaves the backup named; the copy goes all the same, a later repair makes its own.
    if (auto e = restoreInto(s, tempFile))
        return e;
    leftovers.keep = true;
    if (report)
        *report = done;
    // The copy is inside the file now; a leftover is removed by the next start (CleanDeadRepair).
    fileStep(QStringLiteral("discard"), tempFile, [&] { return removeIfThere(tempFile) && removeIfThere(journal); });
    return std::nullopt;
}

std::optional<Error> CleanDeadRepair(const QString& file, const QString& tempFile) {
    if (file.isEmpty())
        return std::nullopt;
    {
        // Held for the cleanup, so a repair that starts meanwhile waits for it; held by someone
        // already, a repair runs and its files are its own.
        const RepairMarker marker(file, false);
        if (!marker.held())
            return RepairRunning(file) ? std::nullopt
                                       : std::optional<Error>(fileError(QStringLiteral("cannot lock"), file + QStringLiteral(".repairing")));
        for (const QString& p : {partialBackupOf(file), tempFile, tempFile + QStringLiteral("-journal")}) {
            if (p.isEmpty() || p == QStringLiteral("-journal"))
                continue;
            if (auto e = fileStep(QStringLiteral("remove"), p, [&] { return removeIfThere(p); }))
                return e;
        }
    }  // the marker goes, a dead one with it

    // The file's own journal. Opening the file rolls a hot one back (SQLite decides, never this);
    // one that is still there once this session holds the exclusive lock has nothing to roll back
    // and no writer can be using it: a repair's, emptied at its write-back's commit and left by
    // its death. Another connection holding the file leaves it for a later call.
    const QString journal = file + QStringLiteral("-journal");
    if (!QFileInfo::exists(journal) || !QFileInfo::exists(file))
        return std::nullopt;
    Session s(file);
    if (!s.ok())
        return s.error();
    if (!s.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return s.error();
    std::optional<Error> e = fileStep(QStringLiteral("remove"), journal, [&] { return removeIfThere(journal); });
    if (!s.exec(QStringLiteral("COMMIT")) && !e)
        e = s.error();
    return e;
}

}  // namespace Db
