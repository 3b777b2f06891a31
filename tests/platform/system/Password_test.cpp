// Password hashes: what verifies, and stored values that must be refused before any hashing.
#include <QElapsedTimer>
#include <QtTest>

#include "platform/system/Password.h"

class PasswordTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip() {
        const QString h = Password::Hash("Secret-1");
        QVERIFY(h.startsWith("$argon2id$"));
        QVERIFY(Password::Verify(h, "Secret-1"));
        QVERIFY(!Password::Verify(h, "secret-1"));
        QVERIFY(!Password::Verify(h, "Secret-1 "));
        QVERIFY(Password::Hash("Secret-1") != h);   // salted
        QVERIFY(!Password::Verify("Secret-1", "Secret-1"));   // plain text never verifies
    }

    // A stored hash is outside input: its cost parameters must not let one row make a login
    // take gigabytes of memory or many seconds. The ceiling is four times what Hash writes.
    void costCeiling_data() {
        QTest::addColumn<QString>("params");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("what Hash writes") << "m=65536,t=2,p=1" << true;
        QTest::newRow("four times memory") << "m=262144,t=2,p=1" << true;
        QTest::newRow("four times passes") << "m=65536,t=8,p=1" << true;
        QTest::newRow("1 GiB") << "m=1048576,t=1,p=1" << false;
        QTest::newRow("just over memory") << "m=262145,t=2,p=1" << false;
        QTest::newRow("too many passes") << "m=65536,t=9,p=1" << false;
        QTest::newRow("huge number") << "m=99999999999,t=1,p=1" << false;
        QTest::newRow("many lanes") << "m=65536,t=2,p=255" << false;
        QTest::newRow("no parameters") << "" << false;
    }
    void costCeiling() {
        QFETCH(QString, params);
        QFETCH(bool, allowed);
        const QString hash = "$argon2id$v=19$" + params + "$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
        QCOMPARE(Password::CostWithinCeiling(hash), allowed);
        if (!allowed) {
            QElapsedTimer t;
            t.start();
            QVERIFY(!Password::Verify(hash, "x"));
            QVERIFY2(t.elapsed() < 1000, "a refused hash must not be computed");
        }
    }

    void realHashWithinCeiling() {
        QVERIFY(Password::CostWithinCeiling(Password::Hash("x")));
        Password::SetFastHashing(true);
        QVERIFY(Password::CostWithinCeiling(Password::Hash("x")));
        Password::SetFastHashing(false);
    }
};

QTEST_MAIN(PasswordTest)
#include "Password_test.moc"
