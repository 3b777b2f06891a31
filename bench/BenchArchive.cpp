/*
 * Builds a throwaway archive for benchmarks. Prepare points the global settings at a temporary
 * folder, creates the database as a file there or, when QV_BENCH_PGHOST is set, as a fresh
 * PostgreSQL database, writes the picture folder and fills a category tree with generated
 * documents in one transaction. PeakRssMB and Median summarise a run's memory and timings.
 */
#include "BenchArchive.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <algorithm>
#include <sys/resource.h>

#include "assets/Pictures.h"
#include "core/Conv.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/db/Db.h"

namespace BenchArchive {

namespace {

constexpr int Topics = 50;
constexpr int Types = 5;
constexpr int DaysSpread = 1826;   // five years

// Each category gets a TabTV row with Rec 0, then perCategory documents, each a Rec 1 TabTV row
// keyed by the category key plus an eight-digit index and a TabMain row with the same serial
// number; the first failed statement makes fill return false.
bool fill(int perCategory) {
    Db::Session s;
    const QDate first(2020, 1, 1);
    return s.ok() && s.transaction([&] {
        int serial = 0;
        auto category = [&](const QString& key, const QString& name) {
            if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)", {key, name, Me}))
                return false;
            for (int d = 1; d <= perCategory; ++d) {
                ++serial;
                const QString no = QStringLiteral("QV/%1").arg(serial, 6, 10, QLatin1Char('0'));
                const QString idx = QStringLiteral("%1").arg(d, 8, 10, QLatin1Char('0'));
                const QString owner = serial % 2 ? Me : Other;
                // The 64-bit product keeps serial * 1826 from overflowing; with 1000 documents in
                // all, serial 1 is filed 1 day after the first date and serial 500 913 days after.
                const QDate filed = first.addDays(qint64(serial) * DaysSpread / (qint64(perCategory) * Categories));
                if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {key + idx, no, owner}) ||
                    !s.exec("INSERT INTO TabMain (SerialNo, Title, tDesc, NoRuj, SourceId, DateInsert, MaterialDate, "
                            "UserInsert, CatId, TvIdx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                            {no, QStringLiteral("Memo on topic T%1").arg(serial % Topics, 2, 10, QLatin1Char('0')),
                             QStringLiteral("Description of document %1").arg(serial),
                             QStringLiteral("REF/%1").arg(serial), QStringLiteral("S_%1").arg(serial % Types + 1),
                             Conv::DateParam(filed), Conv::DateParam(filed.addDays(-30)), owner, key, idx}))
                    return false;
            }
            return true;
        };
        auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        // Keys nest by appending two digits: category C01 holds folder C0101, which holds file
        // C010101.
        for (int a = 1; a <= LevelOne; ++a) {
            const QString k1 = "C" + two(a);
            if (!category(k1, QStringLiteral("Category %1").arg(a))) return false;
            for (int b = 1; b <= LevelTwo; ++b) {
                const QString k2 = k1 + two(b);
                if (!category(k2, QStringLiteral("Folder %1.%2").arg(a).arg(b)) ||
                    !category(k2 + "01", QStringLiteral("File %1.%2.1").arg(a).arg(b)))
                    return false;
            }
        }
        // Ids S_1 to S_5 match the SourceId each document was given (serial % Types + 1).
        for (int t = 1; t <= Types; ++t)
            if (!s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES (?, ?, '')",
                        {QStringLiteral("S_%1").arg(t), QStringLiteral("TYPE %1").arg(t)}))
                return false;
        return true;
    });
}

}  // namespace

bool PrepareDatabase(const QString& home, const QString& suffix) {
    ModHeader::reset();
    ModHeader::ServerDBPath = home + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    const QString host = qEnvironmentVariable("QV_BENCH_PGHOST");
    if (host.isEmpty()) {
        ModSetup::HandSettings();   // the database file, handed to the database layer
        return Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit);
    }
    // A database of its own on the server, made afresh through the server's "postgres" one.
    const QString name = QStringLiteral("qvbench_%1%2").arg(QCoreApplication::applicationPid()).arg(suffix);
    ModHeader::DBDriver = QStringLiteral("POSTGRES");
    ModHeader::DBHost = host;
    ModHeader::DBUser = qEnvironmentVariable("QV_BENCH_PGUSER", QStringLiteral("qvtest"));
    ModHeader::DBName = QStringLiteral("postgres");
    ModSetup::HandSettings();
    {
        // Scoped so the admin session ends before idle connections are closed and the settings
        // move to the new database.
        Db::Session admin;
        if (!admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)) ||
            !admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
            return false;
    }
    Db::CloseIdleConnections();
    ModHeader::DBName = name;
    // Handed again after DBName changes, so the session below opens the new database rather than
    // postgres.
    ModSetup::HandSettings();
    Db::Session s;
    return Schema::Setup(s);
}

bool Prepare(QTemporaryDir& dir, int perCategory) {
    const QString home = QDir(dir.path()).absolutePath();
    if (!PrepareDatabase(home)) return false;
    // Server and tree pictures share one folder, written before any document is inserted.
    ModHeader::ServerImagePath = ModHeader::TVImagePath = home + "/pictures/";
    ModHeader::TempDir = home + "/Temp/";
    ModHeader::UserSysId = Me;
    ModHeader::UserLevel = QStringLiteral("1");
    return Pictures::WriteAll(ModHeader::ServerImagePath) && fill(perCategory);
}

double PeakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // The peak resident size over the process's life so far, not its current size.
    return u.ru_maxrss / 1024.0;   // kilobytes on Linux
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The copy is sorted; an even count gives the upper middle (four timings give index 2), and
    // the vector must not be empty.
    return v[v.size() / 2];
}

}  // namespace BenchArchive
