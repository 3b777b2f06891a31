/*
 * Exercises ModLog's tagging and deletions against a fixture database. Db's fault injection makes
 * the operation's own statement fail with a chosen error number and message. A failure must leave
 * one TabErrLog row carrying the operation's tag, number and message, while the seeded TabLog row
 * survives. The deletions return whether rows were removed, and that depends on
 * ModHeader::UserLevel.
 */
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "core/ModHeader.h"
#include "core/ModLog.h"
#include "platform/db/Db.h"

// A failing log operation leaves exactly one error row under its own tag and nothing else.
class ModLogTest : public QObject {
    Q_OBJECT
private slots:
    // Clears any fault left armed by a failed check, so it cannot fire in the next data row.
    void cleanup() { Db::ClearFault(); }

    void failureIsLoggedUnderItsTag_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("tag");
        QTest::newRow("TagLog") << 0 << "INSERT INTO TabLog" << "ModLog: TagLog";
        QTest::newRow("DeleteLog") << 1 << "DELETE FROM TabLog" << "ModLog: DeleteLog";
        QTest::newRow("DeleteLogErr") << 2 << "DELETE FROM TabErrLog" << "ModLog: DeleteLogErr";
    }
    void failureIsLoggedUnderItsTag() {
        QFETCH(int, op);
        QFETCH(QString, statement);
        QFETCH(QString, tag);
        Fixture fx;
        ModHeader::UserLevel = "1";
        ModHeader::UserSysId = "AD05-09-0714-30-15";
        ModHeader::LoginDate = "05-Sep-07";
        ModHeader::LoginTime = "14:30:15";
        sql("INSERT INTO TabLog (UserId) VALUES ('kept')");
        // The fault matches the row's statement text and answers error number 5 with this message;
        // the checks below look for both in TabErrLog.
        Db::InjectFault({0, statement, 5, "database is locked"});
        if (op == 0) ModLog::TagLog();
        else if (op == 1) QVERIFY(!ModLog::DeleteLog());
        else QVERIFY(!ModLog::DeleteLogErr());
        QVERIFY(Db::FaultFired());
        // Cleared before the read-back, so only the operation under test ran with the fault armed.
        Db::ClearFault();
        const Db::Rows rows = sqlRows("SELECT ErrNo, ErrDesc, SubName FROM TabErrLog");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().text("SubName"), tag);
        QCOMPARE(rows.front().value("ErrNo").toLongLong(), 5LL);
        QCOMPARE(rows.front().text("ErrDesc"), QString("database is locked"));
        // The one seeded row is still there: a failed delete removed nothing, and a failed tag
        // added no TabLog row.
        QCOMPARE(sqlCount("TabLog"), 1);
    }

    // The deletions say whether the rows went: an administrator's do; anyone else's change nothing.
    void deletionsTellWhetherTheRowsWent_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("administrator") << "1" << true;
        QTest::newRow("moderator") << "2" << false;
        QTest::newRow("end user") << "3" << false;
    }
    void deletionsTellWhetherTheRowsWent() {
        QFETCH(QString, level);
        QFETCH(bool, deleted);
        Fixture fx;
        ModHeader::UserLevel = level;
        sql("INSERT INTO TabLog (UserId) VALUES ('one'), ('two')");
        sql("INSERT INTO TabErrLog (ErrNo) VALUES (1)");
        QCOMPARE(ModLog::DeleteLog(), deleted);
        QCOMPARE(sqlCount("TabLog"), deleted ? 0 : 2);
        // DeleteLog touches only TabLog; the error row is left for DeleteLogErr.
        QCOMPARE(sqlCount("TabErrLog"), 1);
        QCOMPARE(ModLog::DeleteLogErr(), deleted);
        QCOMPARE(sqlCount("TabErrLog"), deleted ? 0 : 1);
    }
};

QTEST_MAIN(ModLogTest)
#include "ModLog_test.moc"
