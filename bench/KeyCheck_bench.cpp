// The key check (ArchiveKey::Check) that every confidential media opened, saved or sent passes,
// on an archive older than the check whose 50,000 sealed media are of two keys (every third one
// under the other key), so that no key is noted and every check finds the archive without a
// check value. The first check of a run draws the sample of sealed media; the later ones use
// what it found. The same archive is made twice, the second time with 300 MB of media stored in
// the clear by an older program (300 rows of 1 MB) before the sealed ones, and the two are timed
// taking turns: the sample reads only the first bytes of the rows it walks and tries, so the
// clear media cost it next to nothing. A third archive holds as many rows in the clear, of 4 kB
// each: what the clear rows cost the sample grows with their number, not with their bytes, and
// the two are compared too. Made in temporary folders beside the program, or with
// QV_BENCH_PGHOST in databases of the process's own on a server.
//
//   bench_KeyCheck [--media=50000] [--clear-mb=300]
//
// Each round forgets what was read (as a new run does) and times ten checks one by one on each
// archive; the last lines give the median first check, the median tenth check and their
// difference, what the sample costs, for each, and the ratio of the first checks. The program
// exits with 1 when a key is noted (the archive must stay mixed), a check refuses, the tenth check
// costs more than half the first, or the first check with the clear media costs more than 1.2
// times the one without (the comparison of the clear rows by their size is shown, not judged).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchArchive.h"
#include "BenchStart.h"
#include "core/ArchiveKey.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"

namespace {

constexpr int Rounds = 7;
constexpr int Checks = 10;

// The key files both archives' media are sealed under (the first is the workstation's).
bool makeKeys(const QString& home, Cipher::Key (&keys)[2]) {
    const QString mine = home + "/archive.key", other = home + "/other.key";
    if (!Cipher::CreateKeyFile(mine) || !Cipher::CreateKeyFile(other)) return false;
    ModHeader::KeyFile = mine;
    return keys[0].read(mine) && keys[1].read(other);
}

// `clearRows` rows of `clearBytes` each stored in the clear, then `media` sealed ones.
bool fill(const Cipher::Key (&keys)[2], int media, int clearRows, int clearBytes) {
    ModSetup::HandSettings();
    Db::Session s;
    const bool filled = s.ok() && s.transaction([&] {
        for (int i = 1; i <= clearRows; ++i)
            if (!s.exec(QStringLiteral("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
                                       "VALUES (?, '1', ?, ?, 0)"),
                        {QStringLiteral("C/%1").arg(i, 6, 10, QLatin1Char('0')), QByteArray(clearBytes, char('a' + i % 26)),
                         QStringLiteral("c%1.bin").arg(i)}))
                return false;
        for (int i = 1; i <= media; ++i) {
            const QByteArray plain = QByteArray::number(i).repeated(100);
            const auto sealed = Cipher::Encrypt(plain, keys[i % 3 == 0 ? 1 : 0]);
            if (!sealed ||
                !s.exec(QStringLiteral("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
                                       "VALUES (?, '1', ?, ?, 0)"),
                        {QStringLiteral("K/%1").arg(i, 6, 10, QLatin1Char('0')), *sealed, QStringLiteral("m%1.txt").arg(i)}))
                return false;
        }
        return true;
    });
    // A server's own statistics, which its autovacuum gathers on a table that grew.
    return filled && (s.engine() != Db::Engine::Postgres || s.exec(QStringLiteral("ANALYZE TabSerialNo")));
}

// The archive's timings.
struct Archive {
    QString name;
    Db::Target target;
    std::vector<double> first, tenth, later;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    BenchStart::Options options(argc, argv, {"--media=", "--clear-mb="});
    int media = 50000, clearMb = 300;
    if (!options.ok() || !options.number("--media=", media, 16, 10000000) ||
        !options.number("--clear-mb=", clearMb, 0, 100000))
        return 2;
    QTemporaryDir dir(QDir::currentPath() + "/keycheck-XXXXXX");
    const QString home = QDir(dir.path()).absolutePath();
    Cipher::Key keys[2];
    std::vector<Archive> archives{{QStringLiteral("sealed media only"), {}, {}, {}, {}},
                                  {QStringLiteral("%1 MB in the clear first").arg(clearMb), {}, {}, {}, {}},
                                  {QStringLiteral("%1 rows of 4 kB in the clear first").arg(clearMb), {}, {}, {}, {}}};
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const QString folder = home + QStringLiteral("/a%1").arg(a);
        const QString keyFile = ModHeader::KeyFile;   // the shared settings are reset next
        bool ready = dir.isValid() && QDir().mkpath(folder) &&
                     BenchArchive::PrepareDatabase(folder, QStringLiteral("_%1").arg(a));
        if (a == 0)
            ready = ready && makeKeys(home, keys);
        else
            ModHeader::KeyFile = keyFile;
        if (!ready || !fill(keys, media, a == 0 ? 0 : clearMb, a == 1 ? 1 << 20 : 4096)) {
            std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(folder));
            return 2;
        }
        archives[a].target = Db::CurrentTarget();
    }
    bool failed = false;
    for (int round = 0; round < Rounds && !failed; ++round) {
        for (std::size_t i = 0; i < archives.size() && !failed; ++i) {
            // Taking turns: each archive is first in every other round.
            Archive& archive = archives[(i + std::size_t(round)) % archives.size()];
            Db::SetTarget(archive.target);
            ArchiveKey::Forget();
            for (int check = 1; check <= Checks; ++check) {
                QElapsedTimer t;
                t.start();
                const auto refused = ArchiveKey::Check();
                const double ms = t.nsecsElapsed() / 1e6;
                if (refused) {
                    std::fprintf(stderr, "%s: check %d refused: %s\n", qPrintable(archive.name), check, qPrintable(refused->text));
                    failed = true;
                    break;
                }
                (check == 1 ? archive.first : archive.later).push_back(ms);
                if (check == Checks) archive.tenth.push_back(ms);
            }
        }
    }
    for (const Archive& archive : archives) {
        Db::SetTarget(archive.target);
        Db::Session s;
        const auto noted = s.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSetting"));
        if (!noted || noted->toInt() != 0) {
            std::fprintf(stderr, "%s: a key was noted: the archive is not mixed\n", qPrintable(archive.name));
            failed = true;
        }
    }
    if (failed) return 1;
    std::printf("engine %s, %d sealed media of two keys, %d rounds of %d checks on each archive\n",
                qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST") ? "SQLite" : "PostgreSQL", media, Rounds, Checks);
    for (const Archive& archive : archives) {
        const double a = BenchArchive::Median(archive.first), b = BenchArchive::Median(archive.tenth);
        std::printf("%s: first check (draws the sample) %.3f ms, tenth check %.3f ms (checks 2-10: %.3f ms), the "
                    "sample's share of the first %.3f ms\n",
                    qPrintable(archive.name), a, b, BenchArchive::Median(archive.later), a - b);
        if (b * 2 > a) failed = true;
    }
    const double ratio = BenchArchive::Median(archives[1].first) / BenchArchive::Median(archives[0].first);
    std::printf("first check with the clear media against without: %.2f (goal 1.2)\n", ratio);
    std::printf("first check with the clear rows of 1 MB against as many of 4 kB: %.2f\n",
                BenchArchive::Median(archives[1].first) / BenchArchive::Median(archives[2].first));
    return failed || ratio > 1.2 ? 1 : 0;
}
