// The repair of a damaged SQLite archive of about 500 MB, on the program's own path, for each
// kind of damage, each met first by a full check of the file (PRAGMA quick_check, not timed),
// then repaired by the error log's repair (ModErrLog::RepairDatabase, as the start and the
// failure path call it):
//  - pages that belong to nothing (the header's list of free pages lost), which leaves every
//    table and index readable: the copy is made whole by VACUUM INTO;
//  - a trunk page of the freelist overwritten (a twentieth of the media deleted first): the
//    tables and indexes read whole, VACUUM INTO copies them;
//  - an index page of the media table overwritten: VACUUM INTO would copy the damaged index, so
//    each table is copied into a fresh schema with one INSERT ... SELECT;
//  - the root page, an interior page below it and a leaf of each large table (TabMain,
//    TabSerialNo, TabTV), and an overflow page of a media row: the table's bulk copy fails and
//    its rows are salvaged from the file's pages.
// Beside each repair, in the same round, its necessary parts timed alone on the same files: the
// rebuild (VACUUM INTO a new file, or the fresh schema filled by one INSERT ... SELECT per
// table; where a table cannot be read whole, that bulk copy is timed on the sound archive, the
// cost of writing every row into a fresh schema), one check (PRAGMA integrity_check of the
// rebuilt copy) and one copy of the file, synced. For the account of what the rest costs: the
// old bytes copied to a backup file, and the rebuilt copy written into a copy of the damaged
// file through SQLite's online backup as the repair writes it into the live file (the old pages
// go to the rollback journal first).
//
//   bench_Repair [--rounds=3] [--only=TEXT]
//
// The archive is made once in QV_BENCH_REPAIR_DIR (default /tmp/qv-bench-repair) and kept for
// the next run; each round makes each damaged file from it again (not timed). --only runs the
// kinds whose name contains TEXT. The last lines give, for each damage, the median repair, the
// median of each part, their sum and the ratio, and what the repair said it lost; the program
// exits with 1 when a repair takes twice the sum of its parts or more (1.5 times for the two
// whole-copy kinds, as before), or its file does not check sound afterwards.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "BenchStart.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/db/Db.h"

namespace {

constexpr int Documents = 200000;
constexpr int Media = 60000;
constexpr int MediaBytes = 8000;

// Copies from to a new file `to` and syncs it, as a backup or a restore writes its bytes.
bool copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = in.read(chunk.data(), chunk.size())) > 0;)
        if (out.write(chunk.constData(), n) != n) return false;
    return out.flush() && ::fsync(out.handle()) == 0;
}

bool makeArchive(const QString& file) {
    const QString building = file + ".building";
    QFile::remove(building);
    if (!Schema::Create(building)) return false;
    Db::Session s(building);
    const bool filled = s.ok() && s.transaction([&] {
        return s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                     "INSERT INTO TabMain (SerialNo, Title, tDesc, CatId, TvIdx) SELECT printf('QV/%07d', i), "
                                     "printf('Memo on topic T%02d', i % 50), printf('Description of document %d', i), "
                                     "'C01', printf('%08d', i) FROM n"),
                      {Documents}) &&
               s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                     "INSERT INTO TabTV (tvid, tExt, Rec) SELECT printf('C01%08d', i), printf('QV/%07d', i), 1 FROM n"),
                      {Documents}) &&
               s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                     "INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title) "
                                     "SELECT printf('QV/%07d', i * 3), '1', randomblob(?), printf('m%d.bin', i), 0, '06', "
                                     "printf('Media %d', i) FROM n"),
                      {Media, MediaBytes});
    });
    if (!filled) {
        std::fprintf(stderr, "cannot fill the archive: %s\n", qPrintable(s.errorText()));
        return false;
    }
    return QFile::rename(building, file);
}

// Damage that leaves every table and index readable, as a full check finds it: the header
// loses its list of free pages (a twentieth of the media deleted first), so those pages belong
// to nothing ("Page N is never used"). VACUUM INTO then copies the whole file.
bool damageFreeList(const QString& file) {
    {
        Db::Session s(file);
        if (!s.exec(QStringLiteral("DELETE FROM TabSerialNo WHERE rowid % 20 = 0"))) return false;
    }
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.seek(32) && f.write(QByteArray(8, '\0')) == 8;
}

// Garbage over the middle leaf page of the media table's index by document: the table comes
// second of the schema, so VACUUM INTO would fail only after copying nearly every row.
bool damageIndex(const QString& file) {
    qint64 page = 0, pageSize = 0;
    {
        Db::Session s(file);
        const auto leaves = s.query(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'TabSerialNo_SerialNo' "
                                                   "AND pagetype = 'leaf' ORDER BY pageno"));
        if (!leaves || leaves->size() < 3) return false;
        page = (*leaves)[leaves->size() / 2].value(0).toLongLong();
        pageSize = s.scalar(QStringLiteral("PRAGMA page_size"))->toLongLong();
    }
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.seek((page - 1) * pageSize) &&
           f.write(QByteArray(pageSize, char(0xA5))) == pageSize;
}

bool overwritePage(const QString& file, qint64 page) {
    qint64 pageSize = 0;
    {
        Db::Session s(file);
        const auto size = s.scalar(QStringLiteral("PRAGMA page_size"));
        if (!size) return false;
        pageSize = size->toLongLong();
    }
    QFile f(file);
    return page > 0 && f.open(QIODevice::ReadWrite) && f.seek((page - 1) * pageSize) &&
           f.write(QByteArray(pageSize, char(0xA5))) == pageSize;
}

// The first trunk page of the freelist, overwritten once a twentieth of the media is deleted.
bool damageTrunk(const QString& file) {
    {
        Db::Session s(file);
        if (!s.exec(QStringLiteral("DELETE FROM TabSerialNo WHERE rowid % 20 = 0"))) return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(32)) return false;
    const QByteArray b = f.read(4);
    f.close();
    if (b.size() != 4) return false;
    return overwritePage(file, qint64(quint8(b[0])) << 24 | quint8(b[1]) << 16 | quint8(b[2]) << 8 | quint8(b[3]));
}

// The pages of the sound archive each damage kind overwrites, found once by dbstat: each large
// table's root, the middle one of its interior pages below the root, its middle leaf, and the
// middle overflow page of the media.
std::map<QString, qint64> pagesToDamage(const QString& file) {
    std::map<QString, qint64> found;
    Db::Session s(file);
    for (const QString& table : {QStringLiteral("TabMain"), QStringLiteral("TabSerialNo"), QStringLiteral("TabTV")}) {
        std::vector<qint64> interior, leaves, overflow;
        for (const Db::Row& r : *s.query(QStringLiteral("SELECT pageno, pagetype, path FROM dbstat WHERE name = ? ORDER BY path"), {table})) {
            const QString type = r.value(1).toString(), path = r.value(2).toString();
            if (path == QLatin1String("/")) found[table + QStringLiteral(" root")] = r.value(0).toLongLong();
            else if (type == QLatin1String("internal")) interior.push_back(r.value(0).toLongLong());
            else if (type == QLatin1String("leaf")) leaves.push_back(r.value(0).toLongLong());
            else if (type == QLatin1String("overflow")) overflow.push_back(r.value(0).toLongLong());
        }
        if (!interior.empty()) found[table + QStringLiteral(" interior")] = interior[interior.size() / 2];
        if (!leaves.empty()) found[table + QStringLiteral(" leaf")] = leaves[leaves.size() / 2];
        if (!overflow.empty()) found[table + QStringLiteral(" overflow")] = overflow[overflow.size() / 2];
    }
    return found;
}

// The rebuild without VACUUM INTO: the fresh schema, and each table of it filled from the
// damaged file by one INSERT ... SELECT that reads the table itself, not an index.
bool bulkRebuild(const QString& from, const QString& into) {
    QFile::remove(into);
    if (!Schema::Create(into)) return false;
    Db::Session s(from);
    if (!s.exec(QStringLiteral("ATTACH DATABASE ? AS fresh"), {into}) || !s.exec(QStringLiteral("PRAGMA fresh.synchronous = OFF")))
        return false;
    for (const Db::TableColumns& t : Schema::Tables()) {
        const QString cols = QLatin1Char('"') + t.columns.join(QStringLiteral("\", \"")) + QLatin1Char('"');
        if (!s.exec(QStringLiteral("INSERT INTO fresh.\"%1\" (rowid, %2) SELECT rowid, %2 FROM main.\"%1\" NOT INDEXED")
                        .arg(t.table, cols))) {
            std::fprintf(stderr, "bulk copy of %s: %s\n", qPrintable(t.table), qPrintable(s.errorText()));
            return false;
        }
    }
    return s.exec(QStringLiteral("DETACH DATABASE fresh")).has_value();
}

// Writes the database `from` into the existing database `into` through SQLite's online backup
// in one journalled transaction, as the repair writes its checked copy into the live file.
bool writeJournalled(const QString& from, const QString& into) {
    sqlite3 *source = nullptr, *target = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_open_v2(QFile::encodeName(into).constData(), &target, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(target, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(target, "main", source, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close_v2(source);
    sqlite3_close_v2(target);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

struct Case {
    QString name;
    std::function<bool(const QString&)> damage;
    bool vacuum;              // the rebuild is VACUUM INTO, not the bulk copy
    bool soundRebuild;        // the bulk copy is timed on the sound archive (the damaged one fails)
    double limit;             // the repair's most, in sums of its parts
    std::vector<double> repairs, rebuilds, checks, copies, backups, journalled;
    QString told;             // what the last repair said it could not recover
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    BenchStart::Options options(argc, argv, {"--rounds=", "--only="});
    int rounds = 3;
    if (!options.ok() || !options.number("--rounds=", rounds, 1, 100)) return 2;
    const QString only = QString::fromStdString(options.value("--only=").value_or(std::string()));
    const QString dir = qEnvironmentVariable("QV_BENCH_REPAIR_DIR", QStringLiteral("/tmp/qv-bench-repair"));
    const QString pristine = dir + "/archive.db";
    const QString work = dir + "/work/";
    if (!QDir().mkpath(work)) return 2;
    if (!QFileInfo::exists(pristine)) {
        std::printf("making the archive in %s (kept for the next run)\n", qPrintable(dir));
        if (!makeArchive(pristine)) return 2;
    }
    const std::map<QString, qint64> pages = pagesToDamage(pristine);
    std::vector<Case> cases{{"pages of no one (VACUUM INTO)", damageFreeList, true, false, 1.5, {}, {}, {}, {}, {}, {}, {}},
                            {"an index of the media (bulk copy)", damageIndex, false, false, 1.5, {}, {}, {}, {}, {}, {}, {}},
                            {"a freelist trunk", damageTrunk, true, false, 2, {}, {}, {}, {}, {}, {}, {}}};
    for (const auto& [kind, page] : pages) {
        const qint64 at = page;
        cases.push_back({kind, [at](const QString& f) { return overwritePage(f, at); }, false, true, 2, {}, {}, {}, {}, {}, {}, {}});
    }
    cases.erase(std::remove_if(cases.begin(), cases.end(), [&](const Case& c) { return !c.name.contains(only); }), cases.end());
    ModHeader::reset();
    ModHeader::ServerDBPath = work;
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();
    Db::SetBusyTimeout(60000);
    const QString file = work + ModHeader::DBInit;
    const QString damaged = dir + "/damaged-now.db";
    const auto clearWork = [&] {
        for (const QString& f : QDir(work).entryList(QDir::Files)) QFile::remove(work + f);
    };
    std::printf("archive %.0f MB\n", QFileInfo(pristine).size() / 1e6);

    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            // The damaged file, made from the sound one (not timed).
            clearWork();
            if (!copyFile(pristine, damaged) || !c.damage(damaged)) {
                std::fprintf(stderr, "cannot damage the archive: %s\n", qPrintable(c.name));
                return 2;
            }
            // The parts, each alone.
            if (!copyFile(damaged, file)) return 2;
            const QString copy = work + "rebuilt.db", kept = work + "kept.bak", written = work + "written.db";
            QElapsedTimer t;
            t.start();
            if (c.vacuum) {
                Db::Session s(file);
                if (!s.exec(QStringLiteral("VACUUM INTO ?"), {copy})) {
                    std::fprintf(stderr, "VACUUM INTO: %s\n", qPrintable(s.errorText()));
                    return 2;
                }
            } else if (!bulkRebuild(c.soundRebuild ? pristine : file, copy)) {
                return 2;
            }
            c.rebuilds.push_back(seconds(t));
            t.start();
            if (Db::CheckIntegrity(copy)) return 2;
            c.checks.push_back(seconds(t));
            t.start();
            if (!copyFile(copy, written)) return 2;
            c.copies.push_back(seconds(t));
            t.start();
            if (!copyFile(file, kept)) return 2;
            c.backups.push_back(seconds(t));
            if (!copyFile(damaged, written)) return 2;
            t.start();
            if (!writeJournalled(copy, written)) return 2;
            c.journalled.push_back(seconds(t));

            // The repair as the program runs it, after a connection met the damage.
            clearWork();
            if (!copyFile(damaged, file)) return 2;
            const auto met = Db::CheckIntegrity(file, true);
            if (!met || !Db::IsDamage(met->number)) {
                std::fprintf(stderr, "the damage was not met: %s\n", qPrintable(c.name));
                return 2;
            }
            QString told;
            t.start();
            const bool repaired = ModErrLog::RepairDatabase(&told, met->number);
            c.repairs.push_back(seconds(t));
            if (!repaired || Db::CheckIntegrity(file)) {
                std::fprintf(stderr, "the repair failed: %s\n", qPrintable(told));
                return 1;
            }
            const int lost = int(told.indexOf(QStringLiteral("Could not be recovered")));
            c.told = lost < 0 ? QStringLiteral("every row recovered") : told.mid(lost).section(QLatin1Char('.'), 0, 0);
            std::printf("round %d, %s: repair %.2f s; rebuild %.2f s, check %.2f s, copy %.2f s "
                        "(backup %.2f s, journalled write %.2f s); %s\n",
                        round, qPrintable(c.name), c.repairs.back(), c.rebuilds.back(), c.checks.back(), c.copies.back(),
                        c.backups.back(), c.journalled.back(), qPrintable(c.told));
            std::fflush(stdout);
        }
    }
    clearWork();
    QFile::remove(damaged);
    bool within = true;
    std::printf("\n| damage | repair | rebuild | check | copy | sum | ratio | backup | journalled write | lost |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        const double repair = median(c.repairs);
        const double sum = median(c.rebuilds) + median(c.checks) + median(c.copies);
        std::printf("| %s | %.2f s | %.2f s | %.2f s | %.2f s | %.2f s | %.2fx | %.2f s | %.2f s | %s |\n", qPrintable(c.name),
                    repair, median(c.rebuilds), median(c.checks), median(c.copies), sum, repair / sum, median(c.backups),
                    median(c.journalled), qPrintable(c.told));
        within = within && repair < c.limit * sum;
    }
    return within ? 0 : 1;
}
