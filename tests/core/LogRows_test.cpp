#include <QTest>
#include <algorithm>

#include "Fixture.h"
#include "Records.h"
#include "core/LogRows.h"
#include "platform/db/Db.h"

namespace {

constexpr int PageRows = 50;   // rows on one page of a log report

// n access-log rows over 40 days and 3 times of day, so many rows share their date and time,
// with every 97th row missing its time and every 211th its date.
void fill(int n) {
    Db::Session s;
    QVERIFY(s.transaction([&] {
        for (int i = 1; i <= n; ++i) {
            const QVariant date = i % 211 == 0 ? QVariant() : QVariant(QDate(2006, 12, 10).addDays(i % 40).toString(Qt::ISODate));
            const QVariant time = i % 97 == 0 ? QVariant() : QVariant(QString("%1:00:00").arg(8 + i % 3, 2, 10, QChar('0')));
            if (!s.exec("INSERT INTO TabLog (UserId, LogInDate, LogInTime) VALUES (?, ?, ?)", {QString::number(i), date, time}))
                return false;
        }
        return true;
    }));
}

// The order the report must show, worked out apart from the reader: dated rows newest first,
// the later row first among equals, then the undated ones, the later first.
QStringList expected() {
    struct R { QString date, time; qint64 rowid; QString user; };
    std::vector<R> all;
    for (const Db::Row& r : sqlRows("SELECT rowid, UserId, LogInDate, LogInTime FROM TabLog"))
        all.push_back({r.text("LogInDate"), r.text("LogInTime"), r.value("rowid").toLongLong(), r.text("UserId")});
    std::stable_sort(all.begin(), all.end(), [](const R& a, const R& b) {
        const bool da = !a.date.isEmpty() && !a.time.isEmpty(), db = !b.date.isEmpty() && !b.time.isEmpty();
        if (da != db) return da;
        if (da && a.date != b.date) return a.date > b.date;
        if (da && a.time != b.time) return a.time > b.time;
        return a.rowid > b.rowid;
    });
    QStringList users;
    for (const R& r : all) users << r.user;
    return users;
}

QStringList users(const Db::Rows& rows) {
    QStringList u;
    for (const Db::Row& r : rows) u << r.text("UserId");
    return u;
}

}  // namespace

class LogRowsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Db::ClearFault(); }

    // Pages of any size, read in any order, put together give the whole log in report order.
    void pagesInAnyOrder_data() {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("1 row, forwards") << 1 << false;
        QTest::newRow("37 rows, forwards") << 37 << false;
        QTest::newRow("37 rows, last page first") << 37 << true;
        QTest::newRow("a block, last page first") << LogRows::Block << true;
        QTest::newRow("more than two blocks") << 2 * LogRows::Block + 3 << false;
        QTest::newRow("the whole log, before it is counted") << 1300 << false;
    }
    void pagesInAnyOrder() {
        QFETCH(int, pageSize);
        QFETCH(bool, backwards);
        Fixture fx;
        fill(1234);
        const QStringList want = expected();
        LogRows log(LogRows::AccessLog, "MnuView: FrmMainData");
        QVERIFY(log.open());
        // The first page is read without the count (the worker may still be counting).
        QCOMPARE(users(log.rows(0, pageSize)), want.mid(0, pageSize));
        QCOMPARE(log.count(), 1234);
        const int pages = (log.count() + pageSize - 1) / pageSize;
        std::vector<QStringList> got(static_cast<size_t>(pages));
        for (int k = 0; k < pages; ++k) {
            const int page = backwards ? pages - 1 - k : k;
            got[size_t(page)] = users(log.rows(page * pageSize, pageSize));
        }
        QStringList all;
        for (const QStringList& p : got) all << p;
        QCOMPARE(all, want);
        QCOMPARE(log.columns(), (QStringList{"UserId", "Name", "UserType", "LogInDate", "LogInTime", "LogOutDate",
                                             "LogOutTime", "Wks"}));
        QVERIFY(log.rows(1234, 5).empty());
        QVERIFY(log.rows(-1, 5).empty());
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }

    // A page picked by its number, by a reader that has read nothing before it, and the page
    // after it, hold the same rows as the whole log read in report order: over a log with rowid
    // gaps and undated rows, from the top (page 1 before the count), from the bottom, from the
    // keys the count left every stride and from remembered block ends.
    void pageByNumber_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("first") << 0;
        QTest::newRow("one past a block's end") << LogRows::Block / PageRows;
        QTest::newRow("one past a stride's end") << LogRows::Stride / PageRows;
        QTest::newRow("the page before it") << LogRows::Stride / PageRows - 1;
        QTest::newRow("middle") << -2;
        QTest::newRow("across the undated rows' start") << -3;
        QTest::newRow("last") << -1;
    }
    void pageByNumber() {
        QFETCH(int, page);
        Fixture fx;
        fill(6000);
        sql("DELETE FROM TabLog WHERE rowid % 7 = 3 OR (rowid > 2000 AND rowid < 2400)");
        const QStringList want = expected();
        const int pages = (int(want.size()) + PageRows - 1) / PageRows;
        const int undated = int(sqlValue("SELECT COUNT(*) FROM TabLog WHERE LogInDate IS NULL OR LogInTime IS NULL").toInt());
        if (page == -1) page = pages - 1;
        if (page == -2) page = pages / 2;
        if (page == -3) page = (int(want.size()) - undated) / PageRows;
        LogRows log(LogRows::AccessLog, "MnuView: FrmMainData");
        QVERIFY(log.open());
        QCOMPARE(users(log.rows(page * PageRows, PageRows)), want.mid(page * PageRows, PageRows));
        QCOMPARE(log.count(), int(want.size()));
        QCOMPARE(users(log.rows((page + 1) * PageRows, PageRows)), want.mid((page + 1) * PageRows, PageRows));
        QCOMPARE(users(log.rows((page - 1) * PageRows, PageRows)), page > 0 ? want.mid((page - 1) * PageRows, PageRows) : QStringList());
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }

    // Rows written after the log was opened stay out of every page; rows deleted meanwhile
    // make a page short instead of shifting the others.
    void theLogAsItStoodWhenOpened() {
        Fixture fx;
        fill(700);
        const QStringList want = expected();
        LogRows log(LogRows::AccessLog, "MnuView: FrmMainData");
        QVERIFY(log.open());
        QCOMPARE(users(log.rows(0, 10)), want.mid(0, 10));
        sql("INSERT INTO TabLog (UserId, LogInDate, LogInTime) VALUES ('NEWEST', '2030-01-01', '10:00:00'), "
            "('UNDATED', NULL, NULL)");
        QCOMPARE(log.count(), 700);
        QCOMPARE(users(log.rows(0, 700)), want);
        sql("DELETE FROM TabLog WHERE UserId = ?", {want[650]});
        const QStringList tail = users(log.rows(640, 60));
        QCOMPARE(tail.size(), 59);
        QVERIFY(!tail.contains(want[650]));
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }

    // A failed read is logged under the viewing command's tag and gives no rows.
    void failures_data() {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("opening") << true;
        QTest::newRow("reading a page") << false;
    }
    void failures() {
        QFETCH(bool, atOpen);
        Fixture fx;
        sql("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) "
            "VALUES ('2007-01-05', '08:00:00', 7, 'x', 'y', 'z')");
        LogRows log(LogRows::ErrorLog, "MnuErrView: FrmMainData");
        if (!atOpen) {
            QVERIFY(log.open());
            QCOMPARE(log.count(), 1);   // the worker is done before the fault is set
        }
        Db::InjectFault({0, "FROM TabErrLog", 5, "database is locked"});
        if (atOpen)
            QVERIFY(!log.open());
        else
            QVERIFY(log.rows(0, 1).empty());
        QVERIFY(Db::FaultFired());
        QCOMPARE(sqlValue("SELECT SubName FROM TabErrLog WHERE ErrNo = 5").toString(), QString("MnuErrView: FrmMainData"));
    }
};

QTEST_MAIN(LogRowsTest)
#include "LogRows_test.moc"
