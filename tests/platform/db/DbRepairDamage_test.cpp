// The repair against one damaged page at a time, wherever it sits in an archive made by the
// program's own schema: a table's root, an interior page below it, a leaf, an overflow page of a
// large value, a page on the freelist. What a repair may lose is told by SQLite itself on the
// sound file, never by the code under test: dbstat gives each page's place in its tree and its
// cell count, so a leaf's rows are the ones whose rank in rowid order falls in its cells, and an
// overflow page's row is the cell its path names. The repaired file must hold every other row of
// the sound file, value for value (stored media bytes included), no row the sound file does not
// hold (deleted rows whose old leaves sit on the freelist stay deleted), check whole, and its
// report must count exactly the rows lost.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

#include "Fixture.h"
#include "core/Schema.h"
#include "platform/db/Db.h"

namespace {

using TableRows = std::map<qint64, QVariantList>;

// The bytes or text of one stored value, different for every row and position.
QByteArray media(qint64 row, int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int k = 0; k < size; ++k) b[k] = char((row * 31 + k * 7 + k / 251) & 0xFF);
    return b;
}
QString text(qint64 row, int size) {
    QString t(size, QChar('a'));
    for (int k = 0; k < size; ++k) t[k] = QChar(char16_t('a' + (row * 7 + k * 3 + k / 97) % 26));
    return t;
}

// Rows per table, and every fiftieth (tenth for media) holding a value long enough to run over
// two overflow pages; the others are about a kilobyte, a few to a leaf, so each table's tree has
// hundreds of leaves and interior pages below its root.
constexpr int Documents = 2400, MediaRows = 2600, TreeRows = 2400;
constexpr int Long = 12000, Short = 900;

bool fill(const QString& file) {
    if (!Schema::Create(file)) return false;
    Db::Session s(file);
    return s.transaction([&] {
        for (int i = 1; i <= Documents; ++i)
            if (!s.exec("INSERT INTO TabMain (rowid, SerialNo, Title, tDesc, DateInsert, CatId, TvIdx) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {i, QString("S%1").arg(i, 7, 10, QChar('0')), QString("Title %1").arg(i),
                         text(i, i % 50 == 0 ? Long : Short), "2007-09-05", "C01", QString::number(i)}))
                return false;
        for (int i = 1; i <= MediaRows; ++i)
            if (!s.exec("INSERT INTO TabSerialNo (rowid, SerialNo, tIndex, FileName, FileWithExt, Title) VALUES (?, ?, ?, ?, ?, ?)",
                        {i, QString("S%1").arg(i % Documents + 1, 7, 10, QChar('0')), QString::number(i),
                         media(i, i % 10 == 0 ? Long : Short), QString("f%1.tif").arg(i), QString("page %1").arg(i)}))
                return false;
        for (int i = 1; i <= TreeRows; ++i)
            if (!s.exec("INSERT INTO TabTV (rowid, tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?, ?)",
                        {i, QString("C01%1").arg(i, 8, 10, QChar('0')), QString("S%1").arg(i, 7, 10, QChar('0')), i % 2,
                         text(i + 5, i % 50 == 0 ? Long : Short)}))
                return false;
        return true;
    });
}

const QStringList damagedTables{"TabMain", "TabSerialNo", "TabTV"};

struct Page {
    qint64 page = 0;
    QString type, path;
    int cells = 0;
};

// Each b-tree page of `table` as dbstat sees it, in the tree's order (paths are fixed-width).
std::vector<Page> pagesOf(Db::Session& s, const QString& table) {
    std::vector<Page> pages;
    for (const Db::Row& r : *s.query("SELECT pageno, pagetype, path, ncell FROM dbstat WHERE name = ? ORDER BY path", {table}))
        pages.push_back({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), r.value(3).toInt()});
    return pages;
}

TableRows rowsOf(const QString& file, const QString& table) {
    TableRows rows;
    Db::Session s(file);
    const bool read = s.each(QString("SELECT rowid, * FROM %1 NOT INDEXED ORDER BY rowid").arg(table), {}, [&](const Db::Row& r) {
        QVariantList values;
        for (int c = 2; c < r.count(); ++c) values << r.value(c);  // the explicit rowid column repeats it
        rows[r.value(0).toLongLong()] = values;
        return true;
    });
    if (!read) qWarning("cannot read %s: %s", qPrintable(table), qPrintable(s.errorText()));
    return rows;
}

// The sound archive, made once: its rows, its pages, and pages its deletions freed.
struct Sound {
    QTemporaryDir dir;
    QString file;
    qint64 pageSize = 0;
    std::map<QString, TableRows> rows;                 // every table of the schema
    std::map<QString, std::vector<Page>> pages;        // the three damaged tables
    std::map<QString, std::vector<qint64>> freedLeaves;  // former leaves of each, now free
    qint64 firstTrunk = 0;
};
Sound* sound = nullptr;

// The rows of `table` whose cells sit on the leaf at `leafPath`: their ranks in rowid order
// follow the cell counts of the leaves before it in the tree.
std::vector<qint64> rowsOnLeaf(const QString& table, const QString& leafPath) {
    const TableRows& rows = sound->rows.at(table);
    std::vector<qint64> rowids;
    for (const auto& [rowid, values] : rows) rowids.push_back(rowid);
    size_t rank = 0;
    for (const Page& p : sound->pages.at(table)) {
        if (p.type != "leaf") continue;
        if (p.path == leafPath)
            return std::vector<qint64>(rowids.begin() + qsizetype(rank), rowids.begin() + qsizetype(rank + size_t(p.cells)));
        rank += size_t(p.cells);
    }
    qFatal("no leaf at %s", qPrintable(leafPath));
}

}  // namespace

class DbRepairDamageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (Fixture::onServer()) return;
        sound = new Sound;
        QVERIFY(sound->dir.isValid());
        sound->file = sound->dir.path() + "/sound.db";
        QVERIFY(fill(sound->file));
        Db::Session s(sound->file);
        sound->pageSize = s.scalar("PRAGMA page_size")->toLongLong();
        // A run of rows of each table deleted without a vacuum: their leaves go to the freelist
        // with the old rows still in them.
        std::map<QString, std::set<qint64>> leavesBefore;
        for (const QString& t : damagedTables)
            for (const Page& p : pagesOf(s, t))
                if (p.type == "leaf") leavesBefore[t].insert(p.page);
        QVERIFY(s.exec("DELETE FROM TabMain WHERE rowid BETWEEN 1001 AND 1200"));
        QVERIFY(s.exec("DELETE FROM TabSerialNo WHERE rowid BETWEEN 1001 AND 1300"));
        QVERIFY(s.exec("DELETE FROM TabTV WHERE rowid BETWEEN 1001 AND 1200"));
        std::set<qint64> used;
        for (const Db::Row& r : *s.query("SELECT pageno FROM dbstat")) used.insert(r.value(0).toLongLong());
        const qint64 count = s.scalar("PRAGMA page_count")->toLongLong();
        for (const QString& t : damagedTables) {
            sound->pages[t] = pagesOf(s, t);
            for (qint64 p : leavesBefore[t])
                if (!used.count(p) && p <= count) sound->freedLeaves[t].push_back(p);
            QVERIFY2(sound->freedLeaves[t].size() >= 3, qPrintable(t));
            // Interior pages below the root.
            QVERIFY2(std::count_if(sound->pages[t].begin(), sound->pages[t].end(),
                                   [](const Page& p) { return p.type == "internal" && p.path != "/"; }) >= 2,
                     qPrintable(t));
        }
        QVERIFY(s.scalar("PRAGMA freelist_count")->toLongLong() > 0);
        {
            QFile f(sound->file);
            QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(32));
            const QByteArray b = f.read(4);
            sound->firstTrunk = qint64(quint8(b[0])) << 24 | quint8(b[1]) << 16 | quint8(b[2]) << 8 | quint8(b[3]);
        }
        QVERIFY(sound->firstTrunk > 1);
        for (const Db::TableColumns& t : Schema::Tables()) sound->rows[t.table] = rowsOf(sound->file, t.table);
        QCOMPARE(int(sound->rows["TabSerialNo"].size()), MediaRows - 300);
        QVERIFY(!Db::CheckIntegrity(sound->file));
    }
    void cleanupTestCase() {
        delete sound;
        sound = nullptr;
    }

    void onePageDamaged_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("kind");
        for (const QString& t : damagedTables)
            for (const char* kind : {"root", "interior", "leaf", "first overflow page", "last overflow page", "freed leaf"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(t, kind))) << t << QString(kind);
        QTest::newRow("the freelist's first trunk") << QString() << "trunk";
    }
    void onePageDamaged() {
        QFETCH(QString, table);
        QFETCH(QString, kind);
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        QVERIFY(sound);

        // The page, and the rows whose own cells or chains it holds.
        qint64 page = 0;
        std::vector<qint64> lost;
        const std::vector<Page> pages = table.isEmpty() ? std::vector<Page>() : sound->pages.at(table);
        auto middle = [](const std::vector<Page>& of) { return of.at(of.size() / 2); };
        auto pagesWhere = [&](auto pred) {
            std::vector<Page> found;
            for (const Page& p : pages)
                if (pred(p)) found.push_back(p);
            return found;
        };
        if (kind == "root") {
            page = pagesWhere([](const Page& p) { return p.path == "/"; }).at(0).page;
        } else if (kind == "interior") {
            page = middle(pagesWhere([](const Page& p) { return p.type == "internal" && p.path != "/"; })).page;
        } else if (kind == "leaf") {
            const Page leaf = middle(pagesWhere([](const Page& p) { return p.type == "leaf"; }));
            page = leaf.page;
            lost = rowsOnLeaf(table, leaf.path);
            QCOMPARE(int(lost.size()), leaf.cells);
            QVERIFY(!lost.empty());
        } else if (kind.endsWith("overflow page")) {
            // A chain's pages share their path up to "+": the leaf's path, the cell's index.
            const Page first = middle(pagesWhere([](const Page& p) { return p.type == "overflow" && p.path.endsWith("+000000"); }));
            const QString chain = first.path.section('+', 0, 0);
            const auto chainPages = pagesWhere([&](const Page& p) { return p.path.section('+', 0, 0) == chain; });
            QVERIFY(chainPages.size() >= 2);
            page = kind.startsWith("first") ? first.page : chainPages.back().page;
            const QString leafPath = chain.left(chain.lastIndexOf('/') + 1);
            const int cell = chain.mid(chain.lastIndexOf('/') + 1).toInt(nullptr, 16);
            lost = {rowsOnLeaf(table, leafPath).at(size_t(cell))};
        } else if (kind == "freed leaf") {
            const auto& freed = sound->freedLeaves.at(table);
            page = freed.at(freed.size() / 2);
        } else {
            page = sound->firstTrunk;
        }
        QVERIFY(page > 0);

        const QString file = fx.home + "/r.db";
        QVERIFY(QFile::copy(sound->file, file));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((page - 1) * sound->pageSize));
            QCOMPARE(f.write(QByteArray(sound->pageSize, char(0xA5))), sound->pageSize);
        }

        const QByteArray damaged = readFile(file);

        Db::RepairReport report;
        const auto failure = Db::RepairFile(file, fx.home + "/t.db", Schema::Create, Schema::Tables(), &report);
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(!Db::CheckIntegrity(file));
        // A page on the freelist's leaves is nobody's: SQLite's check does not read it, the file
        // is sound, and the repair leaves it as it is.
        if (kind == "freed leaf") {
            QVERIFY(!report.repaired);
            QCOMPARE(readFile(file), damaged);
            for (const QString& t : damagedTables) QVERIFY(rowsOf(file, t) == sound->rows.at(t));
            return;
        }
        QVERIFY(report.repaired);

        const std::set<qint64> gone(lost.begin(), lost.end());
        QCOMPARE(int(report.tables.size()), int(Schema::Tables().size()));
        for (const Db::RepairReport::Table& t : report.tables) {
            const TableRows& before = sound->rows.at(t.table);
            const TableRows after = rowsOf(file, t.table);
            const bool damaged = t.table == table;
            int missing = 0, wrong = 0, extra = 0;
            qint64 firstMissing = 0, firstWrong = 0;
            for (const auto& [rowid, values] : before) {
                const auto kept = after.find(rowid);
                if (kept == after.end()) {
                    if (!(damaged && gone.count(rowid)) && !missing++) firstMissing = rowid;
                } else if (kept->second != values && !wrong++) {
                    firstWrong = rowid;
                }
            }
            for (const auto& [rowid, values] : after)
                if (!before.count(rowid)) ++extra;
            QVERIFY2(missing == 0 && wrong == 0 && extra == 0,
                     qPrintable(QString("%1: %2 readable rows lost (first %3), %4 rows changed (first %5), %6 rows not in the sound file, "
                                            "%7 leaves kept aside")
                                    .arg(t.table).arg(missing).arg(firstMissing).arg(wrong).arg(firstWrong).arg(extra)
                                    .arg(report.leavesAside)));
            // The account counts what was lost, exactly: rows on the damaged page that the repair
            // kept after all would show as kept.
            QCOMPARE(t.before, qint64(before.size()));
            QCOMPARE(t.kept, qint64(after.size()));
            if (!damaged) QCOMPARE(t.kept, t.before);
        }
    }
};

QTEST_MAIN(DbRepairDamageTest)
#include "DbRepairDamage_test.moc"
