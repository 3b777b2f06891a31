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
#include "platform/db/DbPages.h"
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

// How a table's records are laid out in the damaged file, for putting its decoded rows back and
// for telling whose a leaf cut off from every tree is: its columns in record order, which one is
// the rowid's alias (stored as NULL in the record), and what each may hold.
struct Shape {
    QString table;
    QStringList columns;         // in record order
    int alias = -1;              // the `rowid INTEGER PRIMARY KEY` column
    std::vector<bool> textOnly;  // declared TEXT (or CHAR, CLOB): never a number on disk
    std::vector<bool> notNull;
    bool salvage = false;        // its bulk copy failed: it gets its rows from the pages
    std::vector<quint32> leaves; // the leaves its own tree reaches
};

// The shape of `table` as the schema attached as `schema` declares it; empty columns when it
// cannot be read there.
Shape shapeOf(Session& s, const QString& schema, const QString& table) {
    Shape sh;
    sh.table = table;
    const Result cols = s.query(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?, ?) ORDER BY cid"),
                                {table, schema});
    if (!cols)
        return sh;
    int pks = 0;
    for (const Row& r : *cols) {
        const QString type = r.value(1).toString().toUpper();
        sh.columns << r.value(0).toString();
        // SQLite's affinity rules: a type naming INT is a number's; CHAR, CLOB or TEXT a text's.
        sh.textOnly.push_back(!type.contains(QLatin1String("INT")) &&
                              (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
                               type.contains(QLatin1String("TEXT"))));
        sh.notNull.push_back(r.value(2).toLongLong() != 0);
        if (r.value(3).toLongLong() > 0) {
            ++pks;
            if (type == QLatin1String("INTEGER"))
                sh.alias = int(sh.columns.size()) - 1;
        }
    }
    if (pks != 1)
        sh.alias = -1;
    return sh;
}

// Whether a decoded row can be a row of the table: no more values than it has columns, the rowid
// alias NULL, no number in a text column, no NULL where the schema forbids one.
bool fits(const Shape& sh, const Pages::Row& row) {
    if (sh.columns.isEmpty() || row.values.size() > sh.columns.size() || row.values.isEmpty())
        return false;
    for (int i = 0; i < row.values.size(); ++i) {
        const QVariant& v = row.values[i];
        if (i == sh.alias) {
            if (!v.isNull())
                return false;
            continue;
        }
        if (v.isNull() ? sh.notNull[size_t(i)]
                       : sh.textOnly[size_t(i)] && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double))
            return false;
    }
    return true;
}

// Puts decoded rows into the fresh copy of their table, each with its rowid, many rows a
// statement (up to a few thousand values or a few MB of them). A rowid already there keeps the
// row that went in first: the rows of the table's own tree go in before those of leaves matched
// by their shape, so a stale copy of a row never wins over the row itself.
std::optional<Error> putRows(Session& s, const Shape& sh, const TableColumns& t, const std::vector<Pages::Row>& rows) {
    constexpr int MaxValues = 4000;
    constexpr qint64 MaxBytes = 8 << 20;
    QString head;
    std::vector<int> at;
    int width = -1;        // values a record holds, for the statement's head
    QStringList tuples;
    QVariantList values;
    qint64 bytes = 0;
    auto flush = [&]() -> std::optional<Error> {
        if (tuples.isEmpty())
            return std::nullopt;
        const bool ok = s.exec(head + tuples.join(QStringLiteral(", ")), values).has_value();
        tuples.clear();
        values.clear();
        bytes = 0;
        return ok ? std::nullopt : std::optional<Error>(s.error());
    };
    for (const Pages::Row& row : rows) {
        const int n = int(row.values.size());
        if (n != width) {
            if (auto e = flush())
                return e;
            width = n;
            QStringList names{QStringLiteral("rowid")};
            at.clear();
            for (int i = 0; i < n && i < sh.columns.size(); ++i) {
                if (i == sh.alias || !t.columns.contains(sh.columns[i], Qt::CaseInsensitive))
                    continue;
                names << detail::quotedName(sh.columns[i]);
                at.push_back(i);
            }
            head = QStringLiteral("INSERT OR IGNORE INTO fresh.%1 (%2) VALUES ")
                       .arg(detail::quotedName(t.table), names.join(QStringLiteral(", ")));
        }
        values << qlonglong(row.rowid);
        for (int i : at) {
            values << row.values[i];
            const QVariant& v = row.values[i];
            bytes += v.typeId() == QMetaType::QByteArray ? v.toByteArray().size()
                     : v.typeId() == QMetaType::QString ? v.toString().size() * 2 : 8;
        }
        tuples << QStringLiteral("(") + QStringList(qsizetype(at.size() + 1), QStringLiteral("?")).join(QStringLiteral(", ")) +
                      QStringLiteral(")");
        if (values.size() + qsizetype(at.size()) + 1 > MaxValues || bytes > MaxBytes)
            if (auto e = flush())
                return e;
    }
    return flush();
}

// The salvage of the tables whose bulk copy failed, from the damaged file's own pages. Every
// tree of the file is walked from its root through whatever interior pages hold; the leaves a
// table's tree reaches are its own. A table leaf no tree reaches, that is neither on the freelist
// (a freed page keeps its old rows) nor in an overflow chain, was cut off below a damaged page:
// it goes to the one table whose shape each of its rows fits. A leaf that fits none or several is
// left out (the backup keeps it) and counted in `aside`. A row is lost only when its own cell or
// overflow chain cannot be decoded.
std::optional<Error> salvageByPages(Session& s, const std::vector<TableColumns>& tables, std::vector<Shape>& shapes, int& aside) {
    const auto source = Pages::SourceOf(detail::sqliteHandle(s.connectionName()));
    if (!source)
        return Error{ErrCantOpen, QStringLiteral("the damaged file cannot be read by pages")};
    const Pages::Reader reader(*source);
    if (!reader.ok())
        return std::nullopt;   // no page can be placed: nothing more to salvage
    const quint32 pages = reader.header().pageCount;
    // What each page is, as far as the file still tells.
    enum : quint8 { Unknown, TreePage, Overflow, Free, Special };
    std::vector<quint8> kind(size_t(pages) + 1, Unknown);
    for (quint32 p = 1; p <= pages; ++p)
        if (reader.isSpecialPage(p))
            kind[p] = Special;
    std::vector<quint32> trunks, freeLeaves;
    reader.freelist(trunks, freeLeaves);
    for (quint32 p : trunks) kind[p] = Free;
    for (quint32 p : freeLeaves) kind[p] = Free;
    std::vector<Pages::SchemaEntry> entries = reader.schema();
    entries.insert(entries.begin(), Pages::SchemaEntry{QStringLiteral("table"), QStringLiteral("sqlite_schema"),
                                                       QStringLiteral("sqlite_schema"), 1, QString()});
    for (const Pages::SchemaEntry& e : entries) {
        if (e.root == 0 || (e.type != QLatin1String("table") && e.type != QLatin1String("index")))
            continue;
        const Pages::TreeWalk w = reader.walkTree(e.root, e.type == QLatin1String("index"));
        for (const std::vector<quint32>* list : {&w.interior, &w.leaves})
            for (quint32 p : *list) {
                kind[p] = TreePage;
                for (const auto& c : reader.chainsOf(p))
                    for (quint32 o : reader.follow(c.first, c.pages))
                        if (kind[o] == Unknown) kind[o] = Overflow;
            }
        if (e.type == QLatin1String("table"))
            for (Shape& sh : shapes)
                if (sh.table.compare(e.name, Qt::CaseInsensitive) == 0)
                    sh.leaves.insert(sh.leaves.end(), w.leaves.begin(), w.leaves.end());
    }
    // An overflow page another owner claims cannot be a cut-off row's.
    const auto claimed = [&](quint32 p) { return p < kind.size() && kind[p] != Unknown; };
    for (size_t i = 0; i < tables.size(); ++i) {
        const Shape& sh = shapes[i];
        if (!sh.salvage)
            continue;
        for (quint32 leaf : sh.leaves) {
            std::vector<Pages::Row> rows;
            int lost = 0;
            reader.readTableLeaf(leaf, rows, lost);
            if (auto e = putRows(s, sh, tables[i], rows))
                return e;
        }
    }
    for (quint32 p = 2; p <= pages; ++p) {
        if (kind[p] != Unknown || reader.pageType(p) != Pages::TableLeaf)
            continue;
        std::vector<Pages::Row> rows;
        int lost = 0;
        if (!reader.readTableLeaf(p, rows, lost, nullptr, claimed) || rows.empty())
            continue;
        // The tables whose column count each row has; failing that (rows written before columns
        // were added), those with more columns.
        int match = -1, matches = 0;
        for (const bool exact : {true, false}) {
            for (size_t i = 0; i < shapes.size(); ++i) {
                const bool all = std::all_of(rows.begin(), rows.end(), [&](const Pages::Row& r) {
                    return fits(shapes[i], r) && (r.values.size() == shapes[i].columns.size()) == exact;
                });
                if (all) {
                    match = int(i);
                    ++matches;
                }
            }
            if (matches)
                break;
        }
        if (matches != 1) {
            ++aside;
            continue;
        }
        // A leaf of a table whose own tree copied whole is a stale one: that tree holds its rows.
        if (!shapes[size_t(match)].salvage)
            continue;
        if (auto e = putRows(s, shapes[size_t(match)], tables[size_t(match)], rows))
            return e;
    }
    return std::nullopt;
}

// Copies whatever rows each table still yields into the attached "fresh" database, keeping
// their rowids: each table first with one INSERT ... SELECT, which reads the table's own b-tree
// (NOT INDEXED: a plain SELECT of a few columns would read a covering index instead, and the
// damage may be there); a failed statement leaves nothing behind. The tables that cannot be read
// that way to their end get their rows from the file's pages (salvageByPages). OR IGNORE: a
// damaged tree may hand the same rowid twice (a child pointer overwritten with its neighbour's),
// and a row the fresh schema refuses is dropped, never the whole table. Any other failure than
// damage stops the copy.
std::optional<Error> copyTables(Session& s, const std::vector<TableColumns>& tables, int& aside) {
    std::vector<Shape> shapes;
    bool salvage = false;
    // Whether the tree of `table` holds no page met twice, out of range or not of its kind
    // (true when the file cannot be read by pages: nothing better is known).
    std::optional<Pages::Reader> reader;
    std::vector<Pages::SchemaEntry> entries;
    if (const auto source = Pages::SourceOf(detail::sqliteHandle(s.connectionName()))) {
        reader.emplace(*source);
        if (reader->ok())
            entries = reader->schema();
    }
    const auto treeWhole = [&](const QString& table) {
        for (const Pages::SchemaEntry& e : entries)
            if (e.type == QLatin1String("table") && e.name.compare(table, Qt::CaseInsensitive) == 0)
                return e.root == 0 || reader->walkTree(e.root).damaged.empty();
        return true;
    };
    for (const TableColumns& t : tables) {
        QStringList quoted;
        for (const QString& c : t.columns)
            quoted << detail::quotedName(c);
        const QString cols = quoted.join(QStringLiteral(", "));
        const QString table = detail::quotedName(t.table);
        shapes.push_back(Shape{});
        shapes.back().table = t.table;
        // An older archive may lack a table the fresh schema has: it has no rows to copy.
        const auto held = s.scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' "
                                                  "AND name = ? COLLATE NOCASE"),
                                   {t.table});
        if (!held && !IsDamage(s.errorNumber()))
            return s.error();
        if (held && held->toLongLong() == 0)
            continue;
        const QString copy = QStringLiteral("INSERT OR IGNORE INTO fresh.%1 (rowid, %2) SELECT rowid, %2 FROM main.%1 NOT INDEXED")
                                 .arg(table, cols);
        if (held && s.exec(copy)) {
            // A tree may read to its end and still miss leaves: a child pointer overwritten with
            // its neighbour's reads that neighbour twice (the copy ignores the second) and never
            // the leaf it pointed to. The page reader walks the tree once more and sees it.
            if (treeWhole(t.table))
                continue;
            if (!s.exec(QStringLiteral("DELETE FROM fresh.%1").arg(table)))
                return s.error();
        } else if (held && !IsDamage(s.errorNumber())) {
            return s.error();
        }
        salvage = true;
        shapes.back().salvage = true;
    }
    if (!salvage)
        return std::nullopt;
    // The records' layout: the damaged file's own declaration while its schema reads, else the
    // fresh one's (the same program's tables).
    for (size_t i = 0; i < tables.size(); ++i) {
        const bool want = shapes[i].salvage;
        Shape sh = shapeOf(s, QStringLiteral("main"), tables[i].table);
        if (sh.columns.isEmpty())
            sh = shapeOf(s, QStringLiteral("fresh"), tables[i].table);
        sh.salvage = want;
        shapes[i] = sh;
    }
    // One transaction of the fresh file for all the rows put back one by one.
    if (!s.exec(QStringLiteral("BEGIN")))
        return s.error();
    auto e = salvageByPages(s, tables, shapes, aside);
    if (e) {
        s.exec(QStringLiteral("ROLLBACK"));
        return e;
    }
    if (!s.exec(QStringLiteral("COMMIT")))
        return s.error();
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

    // Steps told: the copy of the tables (VACUUM INTO, or the copy and salvage of each table, one
    // step: the salvage matches cut-off leaves against every table at once), the check of the
    // copy, the backup, the write-back.
    const int steps = 4;
    const Error stopped{ErrRepairStopped, QStringLiteral("the repair was stopped before it changed the file")};
    auto go = [&](int step, const QString& what) { return !progress || progress(step, steps, what); };

    // VACUUM INTO rebuilds every table and index, as they were, when all of them can still be
    // read; otherwise each table is copied into a fresh schema and its indexes built anew.
    if (!go(1, QStringLiteral("Copying the archive into a new file")))
        return stopped;
    bool copied = indexesReadable(s) && s.exec(QStringLiteral("VACUUM INTO ?"), {tempFile}).has_value();
    if (copied) {
        if (!go(2, QStringLiteral("Checking the repaired copy")))
            return stopped;
        copied = !CheckIntegrity(tempFile);
    }
    // What the damaged file held, for the account of what a salvage lost; a whole copy lost nothing.
    std::vector<qint64> before;
    int aside = 0;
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
        if (!e && !go(1, QStringLiteral("Copying the rows of each table, salvaging what a damaged one still holds")))
            e = stopped;
        if (!e)
            e = copyTables(s, tables, aside);
        if (!s.exec(QStringLiteral("DETACH DATABASE fresh")) && !e)
            e = s.error();
        if (e)
            return e;
        if (!go(2, QStringLiteral("Checking the repaired copy")))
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
    done.leavesAside = aside;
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

    if (!go(3, QStringLiteral("Keeping the damaged file as a backup")))
        return stopped;
    if (auto e = writeBackup(s, file, done.backup))
        return e;
    // Stopped now, the backup of a file left as it was would only be a copy of it.
    if (!go(4, QStringLiteral("Writing the repaired copy into the archive"))) {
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
