// The rebuild a repair makes when VACUUM INTO cannot copy the damaged file: each table copied
// with one statement, and only a table that cannot be read to its end copied in rowid ranges
// around its damage. (The repair's locking, marker, backup and account are ModErrLog_test's
// and Db_test's.)
#include <QFile>
#include <QTest>

#include <map>

#include "Fixture.h"
#include "Records.h"
#include "platform/db/Db.h"

namespace {

const QStringList schema{"CREATE TABLE a (rowid INTEGER PRIMARY KEY, v TEXT)",
                         "CREATE TABLE b (rowid INTEGER PRIMARY KEY, v TEXT)", "CREATE UNIQUE INDEX b_v ON b (v)",
                         "CREATE TABLE c (rowid INTEGER PRIMARY KEY, w BLOB)"};
const std::vector<Db::TableColumns> tables{{"a", {"v"}}, {"b", {"v"}}, {"c", {"w"}}};
constexpr int RowsOfB = 3000;
constexpr int RowsOfC = 30;

// The test's file with its rows: three in a, RowsOfB in b, RowsOfC values of 12,000 bytes in c.
bool makeFile(const QString& file) {
    if (Db::CreateFile(file, schema)) return false;
    Db::Session s(file);
    return s.transaction([&] {
        for (int i = 1; i <= 3; ++i)
            if (!s.exec("INSERT INTO a (v) VALUES (?)", {QString("a%1").arg(i)})) return false;
        for (int i = 0; i < RowsOfB; ++i)
            if (!s.exec("INSERT INTO b (v) VALUES (?)", {QString("%1").arg(i, 40, 10, QChar('0'))})) return false;
        for (int i = 0; i < RowsOfC; ++i)
            if (!s.exec("INSERT INTO c (w) VALUES (?)", {QByteArray(12000, char('A' + i % 26))})) return false;
        return true;
    });
}

// Every row of `table`, by rowid, as text or bytes.
std::map<qint64, QVariant> rowsOf(const QString& file, const QString& table) {
    std::map<qint64, QVariant> rows;
    Db::Session s(file);
    // NOT INDEXED: b's index may be the damaged page.
    for (const Db::Row& r : *s.query(QString("SELECT rowid, * FROM %1 NOT INDEXED").arg(table)))  // the test's own names
        rows[r.value(0).toLongLong()] = r.value(2);
    return rows;
}

// Writes garbage over the first overflow page of the middle row of `table`, whose value spans
// several: that row's value cannot be read past it, every other row can.
void damageOverflow(const QString& file, const QString& table) {
    qint64 page = 0, pageSize = 0;
    {
        Db::Session s(file);
        const auto firsts = s.query("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'overflow' "
                                    "AND path LIKE '%+000000' ORDER BY path",
                                    {table});
        QVERIFY(firsts && firsts->size() >= 3);
        page = (*firsts)[firsts->size() / 2].value(0).toLongLong();
        pageSize = s.scalar("PRAGMA page_size")->toLongLong();
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((page - 1) * pageSize));
    QCOMPARE(f.write(QByteArray(pageSize, char(0xA5))), pageSize);
}

}  // namespace

class DbRepairTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Db::ClearFault(); }
    void cleanup() { Db::ClearFault(); }

    // Whatever page is damaged, the copy of each table is one statement, and a table that
    // cannot be read whole loses only the rows of its damaged page: an index (VACUUM INTO
    // would copy it, so it is not even tried) loses nothing; a leaf page of a table loses one
    // run of neighbouring rows; an overflow page loses the one row whose value runs through it.
    // Every row kept is the row as it was, the account gives each table's rows before and
    // after, and the rebuilt file checks sound with its unique index in force.
    void rebuildCopiesInBulk_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("overflow");
        QTest::addColumn<int>("minLost");
        QTest::addColumn<int>("maxLost");
        QTest::addColumn<int>("maxStatements");
        // A leaf page holds 90 of b's rows at most; copied one by one they would be 3,000
        // statements.
        QTest::newRow("an index") << "b_v" << false << 0 << 0 << 3;
        QTest::newRow("a leaf page of a table") << "b" << false << 1 << 90 << 500;
        QTest::newRow("an overflow page of one row") << "c" << true << 1 << 1 << 40;
    }
    void rebuildCopiesInBulk() {
        QFETCH(QString, object);
        QFETCH(bool, overflow);
        QFETCH(int, minLost);
        QFETCH(int, maxLost);
        QFETCH(int, maxStatements);
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        const QString file = fx.home + "/r.db";
        QVERIFY(makeFile(file));
        std::map<QString, std::map<qint64, QVariant>> before;
        for (const Db::TableColumns& t : tables) before[t.table] = rowsOf(file, t.table);
        if (overflow) damageOverflow(file, object);
        else damageLeafPage(file, object);

        // Statements that write into the rebuilt copy ("INSERT ... INTO fresh") or make one
        // (VACUUM INTO): counted, none failed.
        int statements = 0;
        Db::Fault counted;
        counted.containing = " INTO ";
        counted.times = 1000000;
        counted.run = [&] { ++statements; };
        Db::InjectFault(counted);
        Db::RepairReport report;
        const auto failure = Db::RepairFile(file, fx.home + "/t.db", [&](const QString& f) { return !Db::CreateFile(f, schema); },
                                            tables, &report);
        Db::ClearFault();
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(report.repaired);
        QVERIFY(!Db::CheckIntegrity(file));
        QVERIFY2(statements >= int(tables.size()) && statements <= maxStatements, qPrintable(QString::number(statements)));

        int lost = 0;
        QCOMPARE(int(report.tables.size()), int(tables.size()));
        for (size_t i = 0; i < tables.size(); ++i) {
            const QString table = tables[i].table;
            const auto after = rowsOf(file, table);
            std::vector<qint64> gone;
            for (const auto& [rowid, value] : before[table]) {
                const auto kept = after.find(rowid);
                if (kept == after.end()) gone.push_back(rowid);
                else QVERIFY2(kept->second == value, qPrintable(QString("%1 rowid %2").arg(table).arg(rowid)));
            }
            QCOMPARE(after.size() + gone.size(), before[table].size());
            if (!gone.empty()) {
                QCOMPARE(table, object == "b_v" ? QString("b") : object);
                // A page holds neighbouring rowids.
                QCOMPARE(gone.back() - gone.front() + 1, qint64(gone.size()));
            }
            lost += int(gone.size());
            QCOMPARE(report.tables[i].table, table);
            QCOMPARE(report.tables[i].before, qint64(before[table].size()));
            QCOMPARE(report.tables[i].kept, qint64(after.size()));
        }
        QVERIFY2(lost >= minLost && lost <= maxLost, qPrintable(QString::number(lost)));
        // The index was built anew from the rows kept, and holds to its rule.
        Db::Session s(file);
        QCOMPARE(s.scalar("SELECT COUNT(*) FROM b INDEXED BY b_v WHERE v >= ''")->toLongLong(), qint64(rowsOf(file, "b").size()));
        QVERIFY(!s.exec("INSERT INTO b (v) SELECT v FROM b ORDER BY rowid LIMIT 1"));
        QCOMPARE(s.errorNumber() & 0xFF, qint64(19));  // SQLITE_CONSTRAINT
    }

    // A table the fresh schema has and an older archive lacks holds no rows to copy: the rest
    // is copied as if it were not there.
    void aTableTheFileLacks() {
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        const QString file = fx.home + "/r.db";
        QVERIFY(makeFile(file));
        damageLeafPage(file, "b_v");
        std::vector<Db::TableColumns> newer = tables;
        newer.push_back({"d", {"v"}});
        Db::RepairReport report;
        const auto failure = Db::RepairFile(
            file, fx.home + "/t.db",
            [&](const QString& f) { return !Db::CreateFile(f, QStringList(schema) << "CREATE TABLE d (rowid INTEGER PRIMARY KEY, v TEXT)"); },
            newer, &report);
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(report.repaired);
        QCOMPARE(int(rowsOf(file, "b").size()), RowsOfB);
        QCOMPARE(report.tables.back().kept, qint64(0));
        QVERIFY(!Db::CheckIntegrity(file));
    }
};

QTEST_MAIN(DbRepairTest)
#include "DbRepair_test.moc"
