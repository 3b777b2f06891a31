// Filing documents as the entry window does, one transaction each: the category checked, the
// next position read, the document row and its tree row written. 1,000 documents into one
// category, on SQLite or (QV_BENCH_PGHOST set) a PostgreSQL server; a document must be filed
// in under 20 ms on the server.
//
//   bench_Filing            prints the time per document and in all
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchStart.h"
#include "BenchArchive.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"
#include "platform/widgets/Forms.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    constexpr int Count = 1000;
    QTemporaryDir dir(QDir::currentPath() + "/filing-XXXXXX");
    if (!dir.isValid() || !BenchArchive::PrepareDatabase(QDir(dir.path()).absolutePath())) {
        std::fprintf(stderr, "cannot prepare the database\n");
        return 2;
    }
    {
        Db::Session s;
        if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'X')") ||
            !s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('S_1', 'LETTER', '')"))
            return 2;
    }
    ModHeader::UserSysId = BenchArchive::Me;
    ModHeader::CurNodeKey = QStringLiteral("C01");
    FrmNew& f = Form<FrmNew>();
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= Count; ++i) {
        const QString serial = QStringLiteral("F/%1").arg(i, 5, 10, QLatin1Char('0'));
        f.TxtNoSiri->setText(serial);
        Db::Session s;
        const bool ok = s.transaction([&] {
            return FrmNew::CategoryExists(s, "C01") && !FrmNew::DocumentExists(s, serial) &&
                   f.ChkFailHowMany(s, "C01") && f.SendNewCut(s, ModHeader::NewTvIdx) &&
                   f.AddChildTV(s, ModHeader::NewTvIdx);
        });
        if (!ok) {
            std::fprintf(stderr, "document %d not filed: %s\n", i, qPrintable(s.errorText()));
            return 1;
        }
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("engine %s: %d documents filed in %.3f s, %.2f ms a document\n",
                qEnvironmentVariableIsEmpty("QV_BENCH_PGHOST") ? "SQLite" : "PostgreSQL", Count, seconds,
                seconds * 1000 / Count);
    return 0;
}
