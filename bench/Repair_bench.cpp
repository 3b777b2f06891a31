// The repair of a damaged SQLite archive of about 500 MB, on the program's own path, for two
// kinds of damage, each met first by a full check of the file (PRAGMA quick_check, not timed),
// then repaired by the error log's repair (ModErrLog::RepairDatabase, as the start and the
// failure path call it):
//  - pages that belong to nothing (the header's list of free pages lost), which leaves every
//    table and index readable: the copy is made whole by VACUUM INTO;
//  - an index page of the media table overwritten: VACUUM INTO would copy the damaged index, so
//    each table is copied into a fresh schema with one INSERT ... SELECT.
// Beside each repair, in the same round, its necessary parts timed alone on the same files: the
// rebuild (VACUUM INTO a new file, or the fresh schema filled by one INSERT ... SELECT per
// table), one check (PRAGMA integrity_check of the rebuilt copy) and one copy of the file,
// synced. For the account of what the rest costs: the old bytes copied to a backup file, and
// the rebuilt copy written into a copy of the damaged file through SQLite's online backup as
// the repair writes it into the live file (the old pages go to the rollback journal first).
//
//   bench_Repair [--rounds=3]
//
// The archive is made once in QV_BENCH_REPAIR_DIR (default /tmp/qv-bench-repair) and kept for
// the next run; each round copies the damaged files back (not timed). The last lines give, for
// each damage, the median repair, the median of each part, their sum and the ratio; the program
// exits with 1 when a repair takes 1.5 times the sum of its parts or more, or its file does not
// check sound afterwards.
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
    const char* name;
    QString damaged;          // the damaged file, kept
    bool (*damage)(const QString&);
    bool vacuum;              // the rebuild is VACUUM INTO, not the bulk copy
    std::vector<double> repairs, rebuilds, checks, copies, backups, journalled;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    BenchStart::Options options(argc, argv, {"--rounds="});
    int rounds = 3;
    if (!options.ok() || !options.number("--rounds=", rounds, 1, 100)) return 2;
    const QString dir = qEnvironmentVariable("QV_BENCH_REPAIR_DIR", QStringLiteral("/tmp/qv-bench-repair"));
    const QString pristine = dir + "/archive.db";
    const QString work = dir + "/work/";
    if (!QDir().mkpath(work)) return 2;
    std::vector<Case> cases{{"pages of no one (VACUUM INTO)", dir + "/damaged.db", damageFreeList, true, {}, {}, {}, {}, {}, {}},
                            {"an index of the media (bulk copy)", dir + "/index-damaged.db", damageIndex, false, {}, {}, {}, {}, {}, {}}};
    for (const Case& c : cases) {
        if (QFileInfo::exists(c.damaged)) continue;
        std::printf("making the archive in %s (kept for the next run)\n", qPrintable(dir));
        if (!QFileInfo::exists(pristine) && !makeArchive(pristine)) return 2;
        if (!copyFile(pristine, c.damaged + ".part") || !c.damage(c.damaged + ".part") ||
            !QFile::rename(c.damaged + ".part", c.damaged))
            return 2;
    }
    ModHeader::reset();
    ModHeader::ServerDBPath = work;
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();
    Db::SetBusyTimeout(60000);
    const QString file = work + ModHeader::DBInit;
    const auto clearWork = [&] {
        for (const QString& f : QDir(work).entryList(QDir::Files)) QFile::remove(work + f);
    };
    for (const Case& c : cases) std::printf("%s: archive %.0f MB\n", c.name, QFileInfo(c.damaged).size() / 1e6);

    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            // The parts, each alone.
            clearWork();
            if (!copyFile(c.damaged, file)) return 2;
            const QString copy = work + "rebuilt.db", kept = work + "kept.bak", written = work + "written.db";
            QElapsedTimer t;
            t.start();
            if (c.vacuum) {
                Db::Session s(file);
                if (!s.exec(QStringLiteral("VACUUM INTO ?"), {copy})) {
                    std::fprintf(stderr, "VACUUM INTO: %s\n", qPrintable(s.errorText()));
                    return 2;
                }
            } else if (!bulkRebuild(file, copy)) {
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
            if (!copyFile(c.damaged, written)) return 2;
            t.start();
            if (!writeJournalled(copy, written)) return 2;
            c.journalled.push_back(seconds(t));

            // The repair as the program runs it, after a connection met the damage.
            clearWork();
            if (!copyFile(c.damaged, file)) return 2;
            const auto met = Db::CheckIntegrity(file, true);
            if (!met || !Db::IsDamage(met->number)) {
                std::fprintf(stderr, "the damage was not met\n");
                return 2;
            }
            QString told;
            t.start();
            const bool repaired = ModErrLog::RepairDatabase(&told, met->number);
            c.repairs.push_back(seconds(t));
            if (!repaired || !told.contains(QStringLiteral("Every row was recovered.")) || Db::CheckIntegrity(file)) {
                std::fprintf(stderr, "the repair failed: %s\n", qPrintable(told));
                return 1;
            }
            std::printf("round %d, %s: repair %.2f s; rebuild %.2f s, check %.2f s, copy %.2f s "
                        "(backup %.2f s, journalled write %.2f s)\n",
                        round, c.name, c.repairs.back(), c.rebuilds.back(), c.checks.back(), c.copies.back(),
                        c.backups.back(), c.journalled.back());
            std::fflush(stdout);
        }
    }
    clearWork();
    bool within = true;
    for (const Case& c : cases) {
        const double repair = median(c.repairs);
        const double sum = median(c.rebuilds) + median(c.checks) + median(c.copies);
        std::printf("%s, medians: rebuild %.2f s, check %.2f s, copy %.2f s; sum %.2f s; "
                    "backup %.2f s, journalled write %.2f s\n",
                    c.name, median(c.rebuilds), median(c.checks), median(c.copies), sum, median(c.backups),
                    median(c.journalled));
        std::printf("%s: repair (median of %d) %.2f s, %.2fx the sum of its parts\n", c.name, rounds, repair, repair / sum);
        within = within && repair < 1.5 * sum;
    }
    return within ? 0 : 1;
}
