// The page reader against SQLite itself: every row it decodes from a sound file's leaves equals
// what SQLite reads, whatever the page size, reserved bytes, text encoding or auto-vacuum; damaged
// pages (overwritten, looped, out of range) end its walks and lose no more than themselves; and
// the structural check finds what SQLite's integrity check finds of trees and chains, in steps,
// with no false alarm on a file that others change between the steps.
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <set>

#include "platform/db/Db.h"
#include "platform/db/DbPages.h"

namespace {

using Db::Pages::Reader;

// Runs statements on a file through SQLite directly (the pragmas that shape a file); "" when
// they all ran, else SQLite's message.
QString run(const QString& file, const QStringList& statements) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    QString failure;
    for (const QString& sql : statements) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            failure = sql + QStringLiteral(": ") + QString::fromUtf8(msg ? msg : "?");
            sqlite3_free(msg);
            break;
        }
    }
    sqlite3_close(db);
    return failure;
}

// Sets the reserved bytes of a new, empty file (SQLite's own file control), then its page size.
QString makeEmpty(const QString& file, int pageSize, int reserve, bool autoVacuum, const QString& encoding) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        return QStringLiteral("cannot open");
    const QString setup = QStringLiteral("PRAGMA page_size = %1; PRAGMA auto_vacuum = %2; PRAGMA encoding = '%3';")
                              .arg(pageSize).arg(autoVacuum ? 1 : 0).arg(encoding);
    QString failure;
    if (sqlite3_exec(db, setup.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = QString::fromUtf8(sqlite3_errmsg(db));
    int n = reserve;
    if (failure.isEmpty() && reserve > 0 && sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &n) != SQLITE_OK)
        failure = QStringLiteral("no reserve");
    if (failure.isEmpty() && sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return failure;
}

// Tables that hold every kind of value SQLite stores: a table without a rowid column of its own
// holding each serial type, one with a rowid alias (stored as NULL in the record) and enough rows
// for interior pages, and large values in overflow chains of one and of many pages.
const QStringList Shapes{
    "CREATE TABLE kinds (a, b, c)",
    "CREATE TABLE docs (rowid INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, n INTEGER, media BLOB)",
    "CREATE INDEX docs_name ON docs (name)",
};

QStringList kindRows() {
    QStringList out;
    const QStringList values{"NULL", "0", "1", "2", "-1", "127", "-128", "128", "32767", "-32768", "32768",
                             "8388607", "-8388608", "8388608", "2147483647", "-2147483648", "2147483648",
                             "140737488355327", "-140737488355328", "140737488355328", "9223372036854775807",
                             "-9223372036854775808", "1.5", "-0.25", "1e300", "''", "'text'", "x''", "x'00ff10'",
                             "'" + QString(3000, 'q') + "'", "randomblob(70000)", "'snow ❄ é'", "zeroblob(5000)"};
    for (int i = 0; i < values.size(); ++i)
        out << QStringLiteral("INSERT INTO kinds VALUES (%1, %2, %3)").arg(values[i], values[(i + 7) % values.size()],
                                                                           values[(i + 13) % values.size()]);
    return out;
}

QStringList docRows(int count, int seed) {
    QStringList out{"BEGIN"};
    for (int i = 0; i < count; ++i) {
        const int media = (i * 7 + seed) % 10 == 0 ? 6000 : (i % 3 == 0 ? 0 : 40);
        out << QStringLiteral("INSERT INTO docs (name, n, media) VALUES ('doc %1', %2, %3)")
                   .arg(i).arg(i * 31 - 500).arg(media ? QStringLiteral("randomblob(%1)").arg(media) : QStringLiteral("NULL"));
    }
    out << "COMMIT";
    return out;
}

// Every row of `table` as SQLite reads it, by rowid.
std::map<qint64, QVariantList> sqliteRows(const QString& file, const QString& table) {
    std::map<qint64, QVariantList> rows;
    Db::Session s(file);
    for (const Db::Row& r : *s.query(QStringLiteral("SELECT rowid, * FROM %1").arg(table))) {  // the test's own names
        QVariantList v;
        for (int i = 1; i < r.count(); ++i)
            v << r.value(i);
        rows[r.value(0).toLongLong()] = v;
    }
    return rows;
}

// The rows the reader decodes from the leaves of `table`'s tree, the rowid alias (column
// `alias`, -1 for none) given its rowid as SQLite does.
std::map<qint64, QVariantList> pageRows(const Reader& r, quint32 root, int alias, int* lost, std::vector<quint32>* damaged = nullptr) {
    std::map<qint64, QVariantList> rows;
    const Db::Pages::TreeWalk w = r.walkTree(root);
    if (damaged) *damaged = w.damaged;
    for (quint32 leaf : w.leaves) {
        std::vector<Db::Pages::Row> got;
        r.readTableLeaf(leaf, got, *lost);
        for (auto& row : got) {
            if (alias >= 0 && alias < row.values.size()) row.values[alias] = QVariant(qlonglong(row.rowid));
            rows[row.rowid] = row.values;
        }
    }
    return rows;
}

quint32 rootOf(const Reader& r, const QString& name) {
    for (const auto& e : r.schema())
        if (e.name == name) return e.root;
    return 0;
}

// Compares two rows value by value, types included (an integer is not a float, a text not a blob).
QString differs(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return QStringLiteral("%1 values against %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].isNull() != b[i].isNull() || (!a[i].isNull() && (a[i].typeId() != b[i].typeId() || a[i] != b[i])))
            return QStringLiteral("value %1: %2 against %3").arg(i).arg(a[i].toString().left(40), b[i].toString().left(40));
    }
    return {};
}

qint64 pragma(const QString& file, const QString& what) {
    Db::Session s(file);
    return s.scalar(QStringLiteral("PRAGMA ") + what)->toLongLong();
}

// Writes `bytes` at `offset` of the file.
void poke(const QString& file, qint64 offset, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray be32(quint32 v) {
    QByteArray b(4, 0);
    b[0] = char(v >> 24); b[1] = char(v >> 16); b[2] = char(v >> 8); b[3] = char(v);
    return b;
}

// Pages of `name` of one kind ("internal", "leaf", "overflow"), as SQLite's dbstat sees them.
std::vector<qint64> pagesOf(const QString& file, const QString& name, const QString& kind) {
    std::vector<qint64> out;
    Db::Session s(file);
    for (const Db::Row& r : *s.query("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY path", {name, kind}))
        out.push_back(r.value(0).toLongLong());
    return out;
}

QString integrity(const QString& file) {
    Db::Session s(file);
    const auto rows = s.query("PRAGMA integrity_check");
    if (!rows) return s.errorText();
    QStringList out;
    for (const Db::Row& r : *rows) out << r.value(0).toString();
    return out.join('\n');
}

}  // namespace

class DbPagesTest : public QObject {
    Q_OBJECT
private slots:
    void soundFilesDecodeAsSqliteReadsThem_data();
    void soundFilesDecodeAsSqliteReadsThem();
    void damagedPagesEndWalksAndLoseOnlyThemselves();
    void checkFindsWhatIntegrityCheckFinds();
    void checkOfAChangingFileGivesNoFalseDamage();
    void repairKeepsEveryRowItsLeavesHold_data();
    void repairKeepsEveryRowItsLeavesHold();
    void dailyCheckFindsABrokenChainAndTheRepairMendsIt();
};

void DbPagesTest::soundFilesDecodeAsSqliteReadsThem_data() {
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("reserve");
    QTest::addColumn<bool>("autoVacuum");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("4096") << 4096 << 0 << false << "UTF-8";
    QTest::newRow("512, auto-vacuum") << 512 << 0 << true << "UTF-8";
    QTest::newRow("1024, reserved bytes") << 1024 << 32 << false << "UTF-8";
    QTest::newRow("65536, UTF-16le") << 65536 << 0 << false << "UTF-16le";
    QTest::newRow("2048, UTF-16be, auto-vacuum, reserved") << 2048 << 8 << true << "UTF-16be";
}

void DbPagesTest::soundFilesDecodeAsSqliteReadsThem() {
    QFETCH(int, pageSize);
    QFETCH(int, reserve);
    QFETCH(bool, autoVacuum);
    QFETCH(QString, encoding);
    QTemporaryDir dir;
    const QString file = dir.filePath("sound.db");
    QCOMPARE(makeEmpty(file, pageSize, reserve, autoVacuum, encoding), QString());
    QCOMPARE(run(file, Shapes + kindRows() + docRows(1500, 3)), QString());
    // Some rows gone: the freelist holds pages, the leaves hold the rows that are left.
    QCOMPARE(run(file, {"DELETE FROM docs WHERE rowid % 5 = 0 OR rowid BETWEEN 200 AND 400"}), QString());
    QVERIFY(pragma(file, "freelist_count") > 0 || autoVacuum);

    auto source = Db::Pages::SourceOfPath(file);
    QVERIFY(source);
    const Reader r(*source);
    QVERIFY2(r.ok(), qPrintable(r.problem()));
    QCOMPARE(qint64(r.header().pageSize), qint64(pageSize));
    QCOMPARE(qint64(r.header().usable), qint64(pageSize - reserve));
    QCOMPARE(qint64(r.header().pageCount), pragma(file, "page_count"));
    QCOMPARE(r.header().autoVacuum, autoVacuum);

    for (const auto& [table, alias] : std::vector<std::pair<QString, int>>{{"kinds", -1}, {"docs", 0}}) {
        int lost = 0;
        std::vector<quint32> damaged;
        const auto decoded = pageRows(r, rootOf(r, table), alias, &lost, &damaged);
        const auto read = sqliteRows(file, table);
        QCOMPARE(lost, 0);
        QVERIFY(damaged.empty());
        QCOMPARE(decoded.size(), read.size());
        for (const auto& [rowid, values] : read) {
            QVERIFY2(decoded.count(rowid), qPrintable(QString("rowid %1 not decoded").arg(rowid)));
            const QString d = differs(decoded.at(rowid), values);
            QVERIFY2(d.isEmpty(), qPrintable(QString("%1 rowid %2: %3").arg(table).arg(rowid).arg(d)));
        }
    }
    // The pages each tree reaches, its chains' pages included, are the pages SQLite counts as its own.
    for (const QString& tree : {QStringLiteral("docs"), QStringLiteral("docs_name"), QStringLiteral("kinds")}) {
        const bool index = tree == QLatin1String("docs_name");
        const Db::Pages::TreeWalk w = r.walkTree(rootOf(r, tree), index);
        std::set<qint64> mine(w.leaves.begin(), w.leaves.end());
        mine.insert(w.interior.begin(), w.interior.end());
        for (quint32 p : std::vector<quint32>(mine.begin(), mine.end()))
            for (const auto& c : r.chainsOf(p))
                for (quint32 o : r.follow(c.first, c.pages)) mine.insert(o);
        std::set<qint64> theirs;
        for (const QString& kind : {QStringLiteral("internal"), QStringLiteral("leaf"), QStringLiteral("overflow")})
            for (qint64 p : pagesOf(file, tree, kind)) theirs.insert(p);
        QCOMPARE(mine, theirs);
    }
    std::vector<quint32> trunks, leaves;
    bool damaged = true;
    r.freelist(trunks, leaves, &damaged);
    QVERIFY(!damaged);
    QCOMPARE(qint64(trunks.size() + leaves.size()), pragma(file, "freelist_count"));

    // The structural check finds nothing, in steps of one page each.
    Db::Pages::Check check;
    int steps = 0;
    Db::Pages::Check::Result res;
    while ((res = check.step(*source, [] { return false; })) == Db::Pages::Check::Result::More) ++steps;
    QVERIFY2(res == Db::Pages::Check::Result::Done, qPrintable(check.problem()));
    QCOMPARE(check.restarts(), 1);
    QVERIFY(steps > 5);
}

namespace {

// The damage a test writes into a file of docs (512-byte pages: three levels of tree, media rows
// in chains of a dozen pages): which page, and the bytes written at which offset of it.
struct Damage {
    qint64 page = 0;
    int offset = 0;
    QByteArray bytes;
};

// A file of docs and kinds with small pages, and its reader's view of docs' tree.
struct DocsFile {
    QTemporaryDir dir;
    QString file;
    int pageSize = 512;
    bool make(int rows = 3000) {
        file = dir.filePath("docs.db");
        QStringList twins{"BEGIN"};
        for (int i = 0; i < 300; ++i)
            twins << QString("INSERT INTO twin (t) VALUES ('%1')").arg(i, 40, 10, QChar('0'))
                  << QString("INSERT INTO twin2 (t) VALUES ('%1')").arg(i, 40, 10, QChar('0'));
        twins << "COMMIT";
        return makeEmpty(file, pageSize, 0, false, "UTF-8").isEmpty() &&
               run(file, QStringList{"PRAGMA secure_delete = OFF"} + schema() + kindRows() + docRows(rows, 1) + twins + QStringList{"DELETE FROM docs WHERE rowid % 97 = 0 OR rowid BETWEEN 2000 AND 2400"}).isEmpty();
    }
    // The tables, with two of one shape whose cut-off leaves cannot be told apart. Deleted rows
    // leave their leaves on the freelist with their old cells (secure_delete off, as a file made
    // elsewhere may be): stale leaves a salvage must not bring back.
    static QStringList schema() {
        return Shapes + QStringList{"CREATE TABLE twin (rowid INTEGER PRIMARY KEY, t TEXT)",
                                    "CREATE TABLE twin2 (rowid INTEGER PRIMARY KEY, t TEXT)"};
    }
    static std::vector<Db::TableColumns> tables() {
        return {{"docs", {"name", "n", "media"}}, {"kinds", {"a", "b", "c"}}, {"twin", {"t"}}, {"twin2", {"t"}}};
    }
    Reader reader() const { return Reader(*Db::Pages::SourceOfPath(file)); }
    quint32 docsRoot() const { return rootOf(reader(), "docs"); }
    // A leaf of docs in the middle of its tree, and one of its interior pages that is not the root.
    quint32 leaf() const { const auto w = reader().walkTree(docsRoot()); return w.leaves[w.leaves.size() / 2]; }
    quint32 interior() const {
        const auto w = reader().walkTree(docsRoot());
        return w.interior.size() > 1 ? w.interior[w.interior.size() / 2] : 0;
    }
    // The pages of one overflow chain of a leaf's cell: the first leaf, from the middle, whose cells have one.
    std::vector<quint32> chain(quint32* leafOf = nullptr) const {
        const Reader r = reader();
        const auto w = r.walkTree(docsRoot());
        for (size_t i = w.leaves.size() / 2; i < w.leaves.size(); ++i)
            for (const auto& c : r.chainsOf(w.leaves[i])) {
                if (c.pages < 3) continue;
                if (leafOf) *leafOf = w.leaves[i];
                return r.follow(c.first, c.pages);
            }
        return {};
    }
    // The byte offset of cell `i`'s pointer in a page, and of its content.
    int cellPointer(quint32 page, int i) const {
        const quint8 t = reader().pageType(page);
        return (t == Db::Pages::TableInterior || t == Db::Pages::IndexInterior ? 12 : 8) + 2 * i;
    }
    int cellAt(quint32 page, int i) const {
        const QByteArray pg = *reader().page(page);
        const int at = cellPointer(page, i);
        return quint8(pg[at]) << 8 | quint8(pg[at + 1]);
    }
    void write(const Damage& d) const { poke(file, (d.page - 1) * pageSize + d.offset, d.bytes); }
};

}  // namespace

// Damage of each kind, written into one page: the reader's walk of the tree ends (never loops),
// says the page, and the rows it still decodes are SQLite's own rows of the sound file, all of
// them but those of the damaged page.
void DbPagesTest::damagedPagesEndWalksAndLoseOnlyThemselves() {
    DocsFile f;
    QVERIFY(f.make());
    const quint32 root = f.docsRoot();
    const quint32 leaf = f.leaf();
    const quint32 pages = f.reader().header().pageCount;
    std::vector<Db::Pages::Row> onLeaf;
    int none = 0;
    f.reader().readTableLeaf(leaf, onLeaf, none);
    quint32 chainLeaf = 0;
    const auto chain = f.chain(&chainLeaf);
    QVERIFY(chain.size() >= 3 && root && f.interior());
    const QByteArray saved = *f.reader().page(root);

    struct Case {
        const char* name;
        Damage damage;
        qint64 reported;     // the page the walk says (0: none, a leaf's damage is its cells')
        int lostRows;        // rows of the sound file the tree's leaves no longer give
    };
    // Rows on the leaf below the root's first child, cut off when that child pointer is bad.
    const std::vector<Case> cases{
        {"a child pointer to the root itself", {root, f.cellAt(root, 0), be32(root)}, root, -1},
        {"a child pointer out of the file", {root, f.cellAt(root, 0), be32(pages + 40)}, pages + 40, -1},
        {"a cell pointer out of the page", {leaf, f.cellPointer(leaf, 1), QByteArray("\xff\xf0", 2)}, 0, 1},
        {"a leaf overwritten", {leaf, 0, QByteArray(f.pageSize, char(0xA5))}, leaf, int(onLeaf.size())},
        {"an overflow chain's last next-page number", {chain.back(), 0, be32(root)}, 0, 1},
        {"an overflow chain cut short", {chain[1], 0, be32(0)}, 0, 1},
        {"an overflow chain into a loop", {chain[1], 0, be32(chain[0])}, 0, 1},
    };
    for (const Case& c : cases) {
        const auto sound = sqliteRows(f.file, "docs");   // media differ from one making to the next
        f.write(c.damage);
        int lost = 0;
        std::vector<quint32> damaged;
        const auto decoded = pageRows(f.reader(), root, 0, &lost, &damaged);
        if (c.reported) QVERIFY2(damaged == std::vector<quint32>{quint32(c.reported)}, c.name);
        else QVERIFY2(damaged.empty(), c.name);
        int missing = 0;
        for (const auto& [rowid, values] : sound) {
            const auto it = decoded.find(rowid);
            if (it == decoded.end()) { ++missing; continue; }
            QVERIFY2(differs(it->second, values).isEmpty(), c.name);
        }
        QCOMPARE(decoded.size() + size_t(missing), sound.size());
        if (c.lostRows >= 0) QVERIFY2(missing == c.lostRows, qPrintable(QString("%1: %2 lost").arg(c.name).arg(missing)));
        else QVERIFY2(missing > 0 && missing < int(sound.size()) / 2, qPrintable(QString("%1: %2 lost").arg(c.name).arg(missing)));
        // Back to the sound file for the next case.
        QVERIFY(QFile::remove(f.file));
        QVERIFY(f.make());
        QCOMPARE(*f.reader().page(root), saved);
    }
}

// What SQLite's integrity check finds of a tree's pages and chains, the structural check finds,
// in steps of one page, and names the page.
void DbPagesTest::checkFindsWhatIntegrityCheckFinds() {
    DocsFile f;
    QVERIFY(f.make());
    const quint32 root = f.docsRoot();
    const quint32 leaf = f.leaf();
    const quint32 interior = f.interior();
    const auto chain = f.chain();
    QVERIFY(chain.size() >= 3 && interior);
    const int firstChild = f.cellAt(interior, 0), secondChild = f.cellAt(interior, 1);
    std::vector<quint32> trunks, freeLeaves;
    f.reader().freelist(trunks, freeLeaves);
    QVERIFY(!freeLeaves.empty());
    const QByteArray leafBytes = *f.reader().page(leaf);
    const QByteArray firstPointer = leafBytes.mid(f.cellPointer(leaf, 0), 2);
    const QByteArray secondPointer = leafBytes.mid(f.cellPointer(leaf, 1), 2);

    struct Case {
        const char* name;
        std::vector<Damage> damage;
        QString said;
    };
    const std::vector<Case> cases{
        {"an overflow chain's last next-page number", {{chain.back(), 0, be32(root)}}, "invalid page number"},
        {"an overflow chain cut short", {{chain[1], 0, be32(0)}}, "ends early"},
        {"a child pointer to a sibling", {{interior, secondChild, f.reader().page(interior)->mid(firstChild, 4)}}, "claimed twice"},
        {"a child pointer out of the file", {{interior, firstChild, be32(f.reader().header().pageCount + 9)}}, "out of range"},
        {"a cell out of its page", {{leaf, f.cellPointer(leaf, 0), QByteArray("\x01\xfe", 2)}}, "out of its page"},
        {"keys out of order", {{leaf, f.cellPointer(leaf, 0), secondPointer}, {leaf, f.cellPointer(leaf, 1), firstPointer}}, "out of order"},
        {"a freelist page that is a tree's", {{trunks.front(), 8, be32(leaf)}}, "claimed twice"},
    };
    for (const Case& c : cases) {
        for (const Damage& d : c.damage) f.write(d);
        QVERIFY2(integrity(f.file) != "ok", c.name);
        Db::Pages::Check check;
        const auto source = Db::Pages::SourceOfPath(f.file);
        Db::Pages::Check::Result res;
        int steps = 0;
        while ((res = check.step(*source, [] { return false; })) == Db::Pages::Check::Result::More) ++steps;
        QVERIFY2(res == Db::Pages::Check::Result::Damaged, c.name);
        QVERIFY2(check.problem().contains(c.said) && check.problem().contains("page "),
                 qPrintable(QString("%1: %2").arg(c.name, check.problem())));
        QVERIFY(QFile::remove(f.file));
        QVERIFY(f.make());
        QCOMPARE(integrity(f.file), QString("ok"));
    }
}

// A file others commit to between the steps: every step sees a state the file really had, so the
// check never takes a change for damage; it starts again what spans steps and still ends.
void DbPagesTest::checkOfAChangingFileGivesNoFalseDamage() {
    DocsFile f;
    QVERIFY(f.make(1500));
    Db::Pages::Check check;
    Db::Pages::Check::Result res;
    int steps = 0;
    int budget = 0;
    while ((res = check.step(*Db::Pages::SourceOfPath(f.file), [&] { return ++budget % 7 != 0; })) == Db::Pages::Check::Result::More) {
        // Every third step, rows come and go: pages split, merge, leave for the freelist and return.
        if (++steps % 3 == 0)
            QVERIFY(run(f.file, {QString("DELETE FROM docs WHERE rowid % 11 = %1").arg(steps % 11),
                                 QString("INSERT INTO docs (name, n, media) SELECT name || 'x', n, media FROM docs WHERE rowid % 13 = %1").arg(steps % 13)})
                        .isEmpty());
        QVERIFY(steps < 100000);
    }
    QVERIFY2(res == Db::Pages::Check::Result::Done, qPrintable(check.problem()));
    QVERIFY(check.restarts() > 3);
    QCOMPARE(integrity(f.file), QString("ok"));
}

void DbPagesTest::repairKeepsEveryRowItsLeavesHold_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("the root of a table") << "root";
    QTest::newRow("an interior page") << "interior";
    QTest::newRow("a leaf") << "leaf";
    QTest::newRow("an overflow page of a media row") << "overflow";
    QTest::newRow("a child pointer to its neighbour's leaf") << "twice";
    QTest::newRow("the root of a table shaped like another") << "twin";
}

// The repair of a file damaged in one place keeps every row of the sound file but those on the
// damaged page itself, as they were (media bytes included): leaves below a damaged root or
// interior page are read from the pages and given to their table by their shape; leaves that
// fit two tables are left aside and counted; the rebuilt file is sound.
void DbPagesTest::repairKeepsEveryRowItsLeavesHold() {
    QFETCH(QString, where);
    DocsFile f;
    QVERIFY(f.make());
    std::map<QString, std::map<qint64, QVariantList>> sound;
    for (const auto& t : DocsFile::tables()) sound[t.table] = sqliteRows(f.file, t.table);
    const quint32 root = f.docsRoot();
    Damage d;
    std::set<qint64> mayLose;   // rowids on the damaged page
    int aside = 0;
    QString table = "docs";
    if (where == "root" || where == "interior") {
        d = {where == "root" ? root : f.interior(), 0, QByteArray(f.pageSize, char(0xA5))};
    } else if (where == "leaf" || where == "overflow") {
        quint32 leaf = f.leaf();
        std::vector<quint32> chain;
        if (where == "overflow") chain = f.chain(&leaf);
        std::vector<Db::Pages::Row> rows;
        int lost = 0;
        f.reader().readTableLeaf(leaf, rows, lost);
        for (const auto& r : rows) if (where == "leaf" || (r.values.size() > 3 && r.values[3].toByteArray().size() > 1000)) mayLose.insert(r.rowid);
        d = where == "leaf" ? Damage{leaf, 0, QByteArray(f.pageSize, char(0xA5))} : Damage{chain[1], 0, QByteArray(f.pageSize, char(0x5A))};
    } else if (where == "twice") {
        const quint32 interior = f.interior();
        d = {interior, f.cellAt(interior, 1), f.reader().page(interior)->mid(f.cellAt(interior, 0), 4)};
    } else {
        table = "twin";
        const quint32 twinRoot = rootOf(f.reader(), "twin");
        aside = int(f.reader().walkTree(twinRoot).leaves.size());
        for (const auto& [rowid, v] : sound["twin"]) mayLose.insert(rowid);
        d = {twinRoot, 0, QByteArray(f.pageSize, char(0xA5))};
    }
    f.write(d);
    QVERIFY(integrity(f.file) != "ok");

    Db::RepairReport report;
    const auto failure = Db::RepairFile(f.file, f.dir.filePath("t.db"), [](const QString& to) { return !Db::CreateFile(to, DocsFile::schema()); },
                                        DocsFile::tables(), &report);
    QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
    QVERIFY(report.repaired);
    QCOMPARE(integrity(f.file), QString("ok"));
    QCOMPARE(report.leavesAside, aside);
    for (size_t i = 0; i < report.tables.size(); ++i) {
        const QString t = report.tables[i].table;
        const auto after = sqliteRows(f.file, t);
        QCOMPARE(report.tables[i].kept, qint64(after.size()));
        int lost = 0;
        for (const auto& [rowid, values] : sound[t]) {
            const auto it = after.find(rowid);
            if (it == after.end()) {
                QVERIFY2(t == table && mayLose.count(rowid), qPrintable(QString("%1 rowid %2 lost").arg(t).arg(rowid)));
                ++lost;
                continue;
            }
            QVERIFY2(differs(it->second, values).isEmpty(), qPrintable(QString("%1 rowid %2").arg(t).arg(rowid)));
        }
        QCOMPARE(after.size() + size_t(lost), sound[t].size());
        // A media row whose chain lost a page is lost itself, never kept with other bytes.
        if (where == "overflow" && t == table) QCOMPARE(lost, 1);
    }
}

// An archive of 20,000 media rows, every tenth holding 6 kB (one overflow page each): the last
// next-page number of one media row's chain overwritten. Reading every row whole does not see it;
// the daily check does, as damage naming the page, noted for the repair; the repair then loses
// that row at most and leaves a sound file.
void DbPagesTest::dailyCheckFindsABrokenChainAndTheRepairMendsIt() {
    QTemporaryDir dir;
    const QString file = dir.filePath("media.db");
    const QStringList schema{"CREATE TABLE media (rowid INTEGER PRIMARY KEY, title TEXT, data BLOB)", "CREATE INDEX media_title ON media (title)"};
    QStringList fill = schema + QStringList{"BEGIN"};
    for (int i = 0; i < 20000; ++i)
        fill << QString("INSERT INTO media (title, data) VALUES ('item %1', %2)").arg(i).arg(i % 10 == 0 ? "randomblob(6000)" : "x'0102'");
    fill << "COMMIT";
    QVERIFY(makeEmpty(file, 4096, 0, false, "UTF-8").isEmpty());
    QCOMPARE(run(file, fill), QString());
    // The chain of a media row half way through: one page, whose next-page number is 0.
    quint32 last = 0;
    {
        const Reader r(*Db::Pages::SourceOfPath(file));
        const auto w = r.walkTree(rootOf(r, "media"));
        for (size_t i = w.leaves.size() / 2; i < w.leaves.size() && !last; ++i)
            for (const auto& c : r.chainsOf(w.leaves[i]))
                if (!last) last = r.follow(c.first, c.pages).back();
    }
    QVERIFY(last > 2);
    poke(file, qint64(last - 1) * 4096, be32(2));

    std::atomic<bool> stop{false};
    bool finished = true;
    const auto found = Db::CheckInSteps(file, stop, &finished, Db::CheckPace{20, 0});
    QVERIFY(found);
    QVERIFY2(Db::IsDamage(found->number), qPrintable(found->text));
    QVERIFY2(found->text.contains("invalid page number 2") && found->text.contains("page "), qPrintable(found->text));
    QVERIFY(!finished);

    Db::RepairReport report;
    const auto failure = Db::RepairFile(file, dir.filePath("t.db"), [&](const QString& to) { return !Db::CreateFile(to, schema); },
                                        {{"media", {"title", "data"}}}, &report);
    QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
    QVERIFY(report.repaired);
    QCOMPARE(integrity(file), QString("ok"));
    QVERIFY(report.tables.front().kept >= 19999);
    QVERIFY(!Db::CheckInSteps(file, stop, &finished, Db::CheckPace{20, 0}));
    QVERIFY(finished);
}

QTEST_MAIN(DbPagesTest)
#include "DbPages_test.moc"
