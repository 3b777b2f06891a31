// The repair of a damaged SQLite archive of about 500 MB, on the program's own path: the start's
// check (PRAGMA quick_check) meets the damage (pages that belong to nothing, which leaves every
// table and index readable, so the whole copy is rebuilt), and the error log's repair runs
// (ModErrLog::RepairDatabase, as the start and the failure path call it). Beside it, each
// necessary part timed alone on the same files: the rebuild (VACUUM INTO a new file), one check
// (PRAGMA integrity_check of the rebuilt copy), the copy of the old bytes kept as the backup and
// the rebuilt copy written to a file, each with its sync; and, beside the last, the rebuilt copy
// written into a copy of the damaged file through SQLite's online backup in one journalled
// transaction (the old pages go to the journal first), as the repair writes it into the live file.
//
//   bench_Repair [--rounds=3]
//
// The archive is made once in QV_BENCH_REPAIR_DIR (default /tmp/qv-bench-repair) and kept for
// the next run; each round copies the damaged file back (not timed). The last lines give the
// median repair, the median of each part, their sum and the ratios; the program exits with 1
// when the repair takes 1.5 times the sum of its parts (the copy written journalled) or more, or
// its file does not check sound afterwards.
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
#include "platform/Db.h"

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

// Damage that leaves every table and index readable, as the start's check (PRAGMA quick_check)
// finds it: the header loses its list of free pages (a twentieth of the media deleted first), so
// those pages belong to nothing ("Page N is never used"). VACUUM INTO then copies the whole file.
bool damage(const QString& file) {
    {
        Db::Session s(file);
        if (!s.exec(QStringLiteral("DELETE FROM TabSerialNo WHERE rowid % 20 = 0"))) return false;
    }
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.seek(32) && f.write(QByteArray(8, '\0')) == 8;
}

// Writes the database `from` into the existing database `into` through SQLite's online backup
// in one journalled transaction, as the repair writes its checked copy into the live file.
bool writeJournalled(const QString& from, const QString& into) {
    sqlite3 *source = nullptr, *target = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_open_v2(QFile::encodeName(into).constData(), &target, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    BenchStart::Options options(argc, argv, {"--rounds="});
    int rounds = 3;
    if (!options.ok() || !options.number("--rounds=", rounds, 1, 100)) return 2;
    const QString dir = qEnvironmentVariable("QV_BENCH_REPAIR_DIR", QStringLiteral("/tmp/qv-bench-repair"));
    const QString pristine = dir + "/archive.db", damaged = dir + "/damaged.db";
    const QString work = dir + "/work/";
    if (!QDir().mkpath(work)) return 2;
    if (!QFileInfo::exists(damaged)) {
        std::printf("making the archive in %s (kept for the next run)\n", qPrintable(dir));
        if (!QFileInfo::exists(pristine) && !makeArchive(pristine)) return 2;
        if (!copyFile(pristine, damaged + ".part") || !damage(damaged + ".part") ||
            !QFile::rename(damaged + ".part", damaged))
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
    std::printf("archive %.0f MB\n", QFileInfo(damaged).size() / 1e6);

    std::vector<double> repairs, rebuilds, checks, backups, writes, journalled;
    for (int round = 1; round <= rounds; ++round) {
        // The parts, each alone.
        clearWork();
        if (!copyFile(damaged, file)) return 2;
        const QString copy = work + "rebuilt.db", kept = work + "kept.bak", written = work + "written.db";
        QElapsedTimer t;
        t.start();
        {
            Db::Session s(file);
            if (!s.exec(QStringLiteral("VACUUM INTO ?"), {copy})) {
                std::fprintf(stderr, "VACUUM INTO: %s\n", qPrintable(s.errorText()));
                return 2;
            }
        }
        rebuilds.push_back(seconds(t));
        t.start();
        if (Db::CheckIntegrity(copy)) return 2;
        checks.push_back(seconds(t));
        t.start();
        if (!copyFile(file, kept)) return 2;
        backups.push_back(seconds(t));
        t.start();
        if (!copyFile(copy, written)) return 2;
        writes.push_back(seconds(t));
        if (!copyFile(damaged, written)) return 2;
        t.start();
        if (!writeJournalled(copy, written)) return 2;
        journalled.push_back(seconds(t));

        // The repair as the program runs it, after a connection met the damage.
        clearWork();
        if (!copyFile(damaged, file)) return 2;
        // The start's check meets it.
        const auto met = Db::CheckIntegrity(file, true);
        if (!met || !Db::IsDamage(met->number)) {
            std::fprintf(stderr, "the damage was not met\n");
            return 2;
        }
        QString told;
        t.start();
        const bool repaired = ModErrLog::RepairDatabase(&told, met->number);
        repairs.push_back(seconds(t));
        if (!repaired || told.isEmpty() || Db::CheckIntegrity(file)) {
            std::fprintf(stderr, "the repair failed: %s\n", qPrintable(told));
            return 1;
        }
        std::printf("round %d: repair %.2f s; rebuild %.2f s, check %.2f s, backup %.2f s, write %.2f s "
                    "(journalled %.2f s)\n",
                    round, repairs.back(), rebuilds.back(), checks.back(), backups.back(), writes.back(),
                    journalled.back());
        std::fflush(stdout);
    }
    clearWork();
    const double repair = median(repairs);
    const double sum = median(rebuilds) + median(checks) + median(backups) + median(writes);
    std::printf("parts (median): rebuild %.2f s, check %.2f s, backup copy %.2f s, write of the copy %.2f s; sum %.2f s\n",
                median(rebuilds), median(checks), median(backups), median(writes), sum);
    const double safe = sum - median(writes) + median(journalled);
    std::printf("the copy written through SQLite's journalled online backup instead: %.2f s; sum %.2f s\n",
                median(journalled), safe);
    std::printf("repair (median of %d): %.2f s, %.2fx the sum of its parts (%.2fx with the journalled write)\n", rounds,
                repair, repair / sum, repair / safe);
    // The repair must write its copy journalled: a crash halfway through a plain write would
    // leave the live file neither the old database nor the new one.
    return repair < 1.5 * safe ? 0 : 1;
}
