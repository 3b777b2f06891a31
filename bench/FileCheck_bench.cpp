// The daily check of the whole file (Db::CheckInSteps) beside a workstation that saves: an SQLite
// archive whose media rows carry long texts (Title, tDesc and Note, which the media search's index
// TabSerialNo_UserInsert carries too: --text-mb of them, 1 GB by default, so the index holds as
// much) and one media of --media-mb stored in its row (400 MB by default). A writer commits a
// row every 20 ms on connections of its own, as saves do, waiting for the file's lock up to the
// program's 5 s. Each run starts with the page cache dropped (as root; said when it cannot be), so
// the file is read from disk.
//
//   bench_FileCheck [--text-mb=1024] [--media-mb=400] [--runs=1]
//
// Three reads, each beside its own writer: "steps", the check as it runs; "one statement per
// index", each index of TabSerialNo read by one statement as the check did before (that statement
// is what held the file for seconds); and "the media row whole", read by one statement as a step
// of the table did before (what that held in memory). For each: the time, the saves, those
// refused, the longest and the median wait of a save, and the check's peak memory above the
// process's before it (VmHWM, reset through /proc/self/clear_refs). The program exits with 1
// when the check in steps has a save refused, a save waiting 0.5 s or more, or its peak memory
// 64 MB or more above the process's.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchArchive.h"
#include "BenchStart.h"
#include "core/ModSetup.h"
#include "platform/db/Db.h"

namespace {

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

bool dropPageCache() {
    ::sync();
    QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
    return f.open(QIODevice::WriteOnly) && f.write("1") == 1;
}

// A text of `length` letters and spaces, different for each seed.
QString text(int length, quint32 seed) {
    QString t(length, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < length; ++i) {
        x = x * 1664525u + 1013904223u;
        const int c = int((x >> 24) % 27);
        t[i] = c == 26 ? QLatin1Char(' ') : QLatin1Char(char('a' + c));
    }
    return t;
}

bool fill(int textMb, int mediaMb) {
    constexpr int Each = 3400;   // letters in each of the three texts of a row
    const qint64 rows = (qint64(textMb) << 20) / (3 * Each);
    Db::Session s;
    if (!s.ok()) return false;
    for (qint64 done = 0; done < rows;) {
        const bool ok = s.transaction([&] {
            for (int i = 0; i < 2000 && done < rows; ++i, ++done) {
                const quint32 n = quint32(done);
                if (!s.exec(QStringLiteral("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, "
                                           "Title, tDesc, Note, UserInsert) VALUES (?, '1', ?, ?, 0, 'TXT', ?, ?, ?, ?)"),
                            {QStringLiteral("QV/%1").arg(done, 7, 10, QLatin1Char('0')), QByteArray(200, 'm'),
                             QStringLiteral("m%1.txt").arg(done), text(Each, 3 * n), text(Each, 3 * n + 1), text(Each, 3 * n + 2),
                             QStringLiteral("U%1").arg(n % 40)}))
                    return false;
            }
            return true;
        });
        if (!ok) {
            std::fprintf(stderr, "cannot fill: %s\n", qPrintable(s.errorText()));
            return false;
        }
    }
    return s.exec(QStringLiteral("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder) "
                                 "VALUES ('QV/MEDIA', '1', zeroblob(?), 'big.bin', 0)"),
                  {qint64(mediaMb) << 20})
        .has_value();
}

std::atomic<int> saved{0};   // saves of every run, each its own tvid

struct Run {
    double checkSeconds = 0;
    int saves = 0, refused = 0;
    double longestMs = 0, medianMs = 0;
    double peakMb = -1;
    bool failed = false;
    QString failure;
};

// The check (or `alone`) beside a writer committing every 20 ms.
Run beside(const QString& file, const std::function<std::optional<Db::Error>()>& check) {
    Run r;
    std::atomic<bool> done{false}, started{false};
    std::vector<double> waits;
    // One save first: the writer's own pages (the schema, TabTV's) are read from disk once, as
    // a workstation that has saved before has them, not on the check's account.
    bool first = true;
    std::thread writer([&] {
        while (!done) {
            const auto began = std::chrono::steady_clock::now();
            Db::Session w(file);
            const bool ok = w.ok() && w.transaction([&] {
                return w.exec(QStringLiteral("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'saved beside the check', 0)"),
                              {QStringLiteral("W%1").arg(++saved)})
                    .has_value();
            });
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            if (first) {
                first = false;
                started = true;
                continue;
            }
            waits.push_back(ms);
            if (!ok) ++r.refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool peakReset = resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const auto failure = check();
    r.checkSeconds = t.nsecsElapsed() / 1e9;
    if (peakReset) r.peakMb = (statusKb("VmHWM:") - before) / 1024.0;
    done = true;
    writer.join();
    if (failure) {
        r.failed = true;
        r.failure = failure->text;
    }
    r.saves = int(waits.size());
    if (!waits.empty()) {
        r.longestMs = *std::max_element(waits.begin(), waits.end());
        r.medianMs = BenchArchive::Median(waits);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    BenchStart::Options options(argc, argv, {"--text-mb=", "--media-mb=", "--runs="});
    int textMb = 1024, mediaMb = 400, runs = 1;
    if (!options.ok() || !options.number("--text-mb=", textMb, 1, 100000) ||
        !options.number("--media-mb=", mediaMb, 0, 100000) || !options.number("--runs=", runs, 1, 100))
        return 2;
    if (!qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST")) {
        std::fprintf(stderr, "the file check is SQLite's: run without QV_BENCH_PGHOST\n");
        return 2;
    }
    QTemporaryDir dir(QDir::currentPath() + "/filecheck-XXXXXX");
    const QString home = QDir(dir.path()).absolutePath();
    QElapsedTimer made;
    made.start();
    if (!dir.isValid() || !BenchArchive::PrepareDatabase(home) || !fill(textMb, mediaMb)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(home));
        return 2;
    }
    const QString file = Db::DatabaseFile();
    std::printf("archive: %.0f MB (%d MB of texts in the media rows and their index, a media of %d MB), made in %.0f s\n",
                QFileInfo(file).size() / 1048576.0, textMb, mediaMb, made.nsecsElapsed() / 1e9);

    std::map<QString, std::pair<int, qint64>> longestStep;   // by table or index: steps, longest (ms)
    const auto steps = [&] {
        std::atomic<bool> stop{false};
        bool finished = false;
        Db::CheckPace pace;
        pace.afterStep = [&](const QString& tree, const std::vector<qint64>&, std::chrono::milliseconds rest) {
            auto& [count, longest] = longestStep[tree];
            ++count;
            longest = std::max<qint64>(longest, rest.count() / std::max(1, pace.restFactor));
        };
        auto failure = Db::CheckInSteps(file, stop, &finished, pace);
        if (!failure && !finished) failure = Db::Error{1, QStringLiteral("the check did not finish")};
        return failure;
    };
    // Each index by one statement, as the check read them before.
    const auto wholeIndexes = [&]() -> std::optional<Db::Error> {
        Db::Session s(file);
        s.setBusyTimeout(100);
        auto indexes = s.query(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                              "AND tbl_name = 'TabSerialNo' ORDER BY name"));
        if (!indexes) return s.error();
        for (const Db::Row& i : *indexes) {
            for (;;) {
                if (s.scalar(QStringLiteral("SELECT total(rowid) FROM \"%1\" INDEXED BY \"%2\"").arg(i.text("tbl_name"), i.text("name"))))
                    break;
                if (!Db::IsBusy(s.errorNumber())) return s.error();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return std::nullopt;
    };
    // The media row read whole, as a step of the table did before.
    const auto wholeRow = [&]() -> std::optional<Db::Error> {
        Db::Session s(file);
        qint64 rowid = 0;
        if (!s.eachRaw(QStringLiteral("SELECT rowid, * FROM TabSerialNo WHERE rowid >= (SELECT max(rowid) FROM TabSerialNo) ORDER BY rowid"), {},
                       [&](const Db::RawRow& r) {
                           rowid = r.integer(0);
                           return true;
                       }))
            return s.error();
        return std::nullopt;
    };
    bool failed = false, cacheDropped = true;
    for (int round = 0; round < runs; ++round) {
        for (const auto& [name, check] : {std::pair<const char*, std::function<std::optional<Db::Error>()>>{"steps", steps},
                                          {"one statement per index", wholeIndexes},
                                          {"the media row whole", wholeRow}}) {
            cacheDropped = dropPageCache() && cacheDropped;
            const Run r = beside(file, check);
            std::printf("%-24s check %.1f s; %d saves, %d refused, longest wait %.0f ms, median %.1f ms; peak memory %s\n", name,
                        r.checkSeconds, r.saves, r.refused, r.longestMs, r.medianMs,
                        r.peakMb < 0 ? "not measured" : qPrintable(QString("%1 MB above the process's").arg(r.peakMb, 0, 'f', 1)));
            if (r.failed) std::printf("  the check failed: %s\n", qPrintable(r.failure));
            for (const auto& [tree, seen] : longestStep)
                std::printf("  %-32s %6d steps, the longest %lld ms\n", qPrintable(tree), seen.first, seen.second);
            longestStep.clear();
            if (QLatin1String(name) == QLatin1String("steps") &&
                (r.failed || r.refused > 0 || r.longestMs >= 500 || r.peakMb < 0 || r.peakMb >= 64))
                failed = true;
        }
    }
    std::printf("page cache %s before each check\n", cacheDropped ? "dropped" : "NOT dropped (not root?)");
    return failed ? 1 : 0;
}
