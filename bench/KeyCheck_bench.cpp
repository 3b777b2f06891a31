// The key check (ArchiveKey::Check) that every confidential media opened, saved or sent passes,
// on an archive older than the check whose 50,000 sealed media are of two keys (every third one
// under the other key), so that no key is noted and every check finds the archive without a
// check value. The first check of a run draws the sample of sealed media; the later ones use
// what it found. Made in a temporary folder beside the program, or with QV_BENCH_PGHOST in a
// database of the process's own on a server.
//
//   bench_KeyCheck [--media=50000]
//
// Each round forgets what was read (as a new run does) and times ten checks one by one; the
// last lines give the median first check, the median tenth check and their difference, what the
// sample costs. The program exits with 1 when a key is noted (the archive must stay mixed), a
// check refuses, or the tenth check costs more than half the first.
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
#include "platform/Cipher.h"
#include "platform/Db.h"

namespace {

constexpr int Rounds = 7;
constexpr int Checks = 10;

bool fill(const QString& home, int media) {
    const QString mine = home + "/archive.key", other = home + "/other.key";
    if (!Cipher::CreateKeyFile(mine) || !Cipher::CreateKeyFile(other)) return false;
    Cipher::Key keys[2];
    if (!keys[0].read(mine) || !keys[1].read(other)) return false;
    ModHeader::KeyFile = mine;
    ModSetup::HandSettings();
    Db::Session s;
    const bool filled = s.ok() && s.transaction([&] {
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
    // A server's own statistics, which its autovacuum gathers on a table that grew: without them
    // it takes the test for a sealed start to match a handful of rows and reads the whole table.
    return filled && (s.engine() != Db::Engine::Postgres || s.exec(QStringLiteral("ANALYZE TabSerialNo")));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    BenchStart::Options options(argc, argv, {"--media="});
    int media = 50000;
    if (!options.ok() || !options.number("--media=", media, 16, 10000000)) return 2;
    QTemporaryDir dir(QDir::currentPath() + "/keycheck-XXXXXX");
    const QString home = QDir(dir.path()).absolutePath();
    if (!dir.isValid() || !BenchArchive::PrepareDatabase(home) || !fill(home, media)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(home));
        return 2;
    }
    std::vector<double> first, tenth, later;
    bool failed = false;
    for (int round = 0; round < Rounds && !failed; ++round) {
        ArchiveKey::Forget();
        for (int check = 1; check <= Checks; ++check) {
            QElapsedTimer t;
            t.start();
            const auto refused = ArchiveKey::Check();
            const double ms = t.nsecsElapsed() / 1e6;
            if (refused) {
                std::fprintf(stderr, "check %d refused: %s\n", check, qPrintable(refused->text));
                failed = true;
                break;
            }
            (check == 1 ? first : later).push_back(ms);
            if (check == Checks) tenth.push_back(ms);
        }
    }
    Db::Session s;
    const auto noted = s.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSetting"));
    if (!noted || noted->toInt() != 0) {
        std::fprintf(stderr, "a key was noted: the archive is not mixed\n");
        failed = true;
    }
    if (failed) return 1;
    const double a = median(first), b = median(tenth);
    std::printf("engine %s, %d sealed media of two keys, %d rounds of %d checks\n",
                qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST") ? "SQLite" : "PostgreSQL", media, Rounds, Checks);
    std::printf("first check (draws the sample): %.3f ms\n", a);
    std::printf("tenth check: %.3f ms (checks 2-10: %.3f ms)\n", b, median(later));
    std::printf("the sample's share of the first: %.3f ms\n", a - b);
    return b * 2 > a ? 1 : 0;
}
