#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTest>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>
#include <thread>

#include "Fixture.h"
#include "Records.h"
#include "core/Conv.h"
#include "platform/db/Db.h"

class DbTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Db::ClearFault();
        Db::SetBusyTimeout(5000);
    }
    void cleanup() {
        Db::ClearFault();
        Db::SetBusyTimeout(5000);
    }

    void missingFileIsAnErrorAndNeverCreated() {
        Fixture fx(false);
        SQLITE_ONLY("an SQLite file or connection");
        QVERIFY(!QFile::exists(fx.dbFile));
        Db::Session s;
        QVERIFY(!s.ok());
        QCOMPARE(s.errorNumber(), Db::ErrCantOpen);
        QVERIFY(!s.query("SELECT 1"));
        QVERIFY(!s.exec("CREATE TABLE x (a)"));
        QVERIFY(!QFile::exists(fx.dbFile));
        // Not even an unset path opens something.
        Db::SetDatabaseFile(QString());
        Db::Session none;
        QVERIFY(!none.ok());
    }

    // The file name goes into a URI: characters that mean something there stay part of the name.
    void awkwardFileNames() {
        Fixture fx(false);
        SQLITE_ONLY("an SQLite file or connection");
        const QString file = fx.home + "/a #1 %20?x=y&mode=rwc/it's.db";
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            Db::Session missing(file);
            QVERIFY(!missing.ok());
        }
        QVERIFY(!QFile::exists(file));
        QVERIFY(!Db::CreateFile(file, {"CREATE TABLE t (a)"}));
        QVERIFY(QFile::exists(file));
        Db::Session s(file);
        QVERIFY(s.ok());
        QVERIFY(s.exec("INSERT INTO t VALUES (1)"));
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{"it's.db"});
    }

    void hostileValues_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("percent") << "%";
        QTest::newRow("underscore") << "_";
        QTest::newRow("or-true") << "' OR '1'='1";
        QTest::newRow("empty") << "";
        QTest::newRow("backslash") << "a\\%";
        QTest::newRow("semicolon") << "x'; DELETE FROM TabTV; --";
    }
    // Each value is a key, a name and a search value next to rows it must not reach.
    void hostileValues() {
        QFETCH(QString, value);
        Fixture fx;
        Db::Session s;
        QVERIFY(s.ok());
        for (const QString& other : {QStringLiteral("C01"), QStringLiteral("C0101"), QStringLiteral("X1")})
            QVERIFY(s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 0, ?)", {other, "NAME " + other, "U"}));
        QVERIFY(s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {value, value, value}));

        auto byKey = s.query("SELECT tvid, tExt FROM TabTV WHERE tvid = ?", {value});
        QVERIFY(byKey);
        QCOMPARE(byKey->size(), size_t(1));
        QCOMPARE(byKey->front().text("tExt"), value);

        auto byName = s.query("SELECT tvid FROM TabTV WHERE tExt = ? AND UserInsert = ?", {value, value});
        QVERIFY(byName);
        QCOMPARE(byName->size(), size_t(1));

        auto prefix = s.query("SELECT tvid FROM TabTV WHERE tvid LIKE ? ESCAPE '\\' ORDER BY tvid",
                              {Db::EscapeLike(value) + "%"});
        QVERIFY(prefix);
        const size_t expected = value.isEmpty() ? 4 : 1;  // the empty prefix is every key
        QCOMPARE(prefix->size(), expected);

        auto changed = s.exec("UPDATE TabTV SET UserInsert = ? WHERE tvid = ?", {"V", value});
        QVERIFY(changed);
        QCOMPARE(*changed, qint64(1));
        auto count = s.scalar("SELECT COUNT(*) FROM TabTV");
        QVERIFY(count);
        QCOMPARE(count->toInt(), 4);
    }

    void textsCompareWithoutCase() {
        Fixture fx;
        Db::Session s;
        QVERIFY(s.exec("INSERT INTO TabLogin (SysId, Name, login, Password, Level) VALUES (?, ?, ?, ?, ?)",
                       {"AD01", "ADAM", "admin", "x", "1"}));
        auto found = s.query("SELECT Name FROM TabLogin WHERE login = ?", {"ADMIN"});
        QVERIFY(found);
        QCOMPARE(found->size(), size_t(1));
        auto like = s.query("SELECT Name FROM TabLogin WHERE Name LIKE ?", {"ad%"});
        QVERIFY(like);
        QCOMPARE(like->size(), size_t(1));
        auto unequal = s.query("SELECT Name FROM TabLogin WHERE login <> ?", {"Admin"});
        QVERIFY(unequal);
        QCOMPARE(unequal->size(), size_t(0));
    }

    // A null QString from an empty box is the empty text; only a null QVariant writes NULL.
    // Booleans are 0/1, dates ISO.
    void boundValuesKeepTheirKind() {
        Fixture fx;
        Db::Session s;
        QVERIFY(s.exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)",
                       {"C01", QString(), true, Conv::NullText()}));
        auto rows = s.query("SELECT tExt IS NULL AS a, " + typeOfSql("tExt") + " AS b, Rec, UserInsert IS NULL AS c FROM TabTV");
        QVERIFY(rows);
        const Db::Row& r = rows->front();
        QCOMPARE(r.value("a").toInt(), 0);
        QCOMPARE(r.text("b"), QString("text"));
        QCOMPARE(r.value("rec").toInt(), 1);
        QCOMPARE(r.value("c").toInt(), 1);
        QVERIFY(s.exec("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo) VALUES (?, ?, ?)",
                       {QDate(2007, 9, 5), QTime(14, 3, 9, 500), qint64(-5000000000LL)}));
        auto log = s.query("SELECT * FROM TabErrLog");
        QVERIFY(log);
        QCOMPARE(log->front().text("date"), QString("2007-09-05"));
        QCOMPARE(log->front().text("TIME"), QString("14:03:09"));
        QCOMPARE(log->front().value("ErrNo").toLongLong(), -5000000000LL);
    }

    void rowsKeepColumnOrder() {
        Fixture fx;
        Db::Session s;
        auto rows = s.query("SELECT 3 AS zeta, 1 AS alpha, NULL AS Mid");
        QVERIFY(rows);
        const Db::Row& r = rows->front();
        // A server folds unquoted names to lower case: names are matched without case.
        QCOMPARE(r.columns().join(',').toLower(), QString("zeta,alpha,mid"));
        QCOMPARE(r.value(0).toInt(), 3);
        QCOMPARE(r.value("ALPHA").toInt(), 1);
        QVERIFY(r.isNull("mid"));
        QVERIFY(r.has("Mid"));
        QVERIFY(!r.has("other"));
        QVERIFY(!r.value("other").isValid());
        QCOMPARE(r.text("mid"), QString());
        auto none = s.scalar("SELECT tvid FROM TabTV");
        QVERIFY(none);
        QVERIFY(!none->isValid());
    }

    // With no waiting allowed, a second connection's write succeeds only if the first left no
    // statement active and no transaction open, after reads stopped early, failures and writes.
    void anotherConnectionWritesAtOnce() {
        Fixture fx;
        Db::SetBusyTimeout(0);
        {
            Db::Session s;
            for (int i = 1; i <= 50; ++i)
                QVERIFY(s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES (?, ?, ?)",
                               {QString("S%1").arg(i), "T", "D"}));
        }
        Db::Session a;
        Db::Session b;
        auto writeFromB = [&](int n) {
            return b.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'x', 0)", {QString("C%1").arg(n)}).has_value();
        };
        QVERIFY(a.scalar("SELECT SourceId FROM TabSource"));
        QVERIFY2(writeFromB(1), qPrintable(b.errorText()));
        QVERIFY(a.each("SELECT SourceId FROM TabSource", {}, [](const Db::Row&) { return false; }));
        QVERIFY2(writeFromB(2), qPrintable(b.errorText()));
        QVERIFY(a.query("SELECT * FROM TabSource"));
        QVERIFY2(writeFromB(3), qPrintable(b.errorText()));
        QVERIFY(!a.exec("INSERT INTO TabLogin (SysId, nosuch) VALUES (?, ?)", {"a", "b"}));
        QVERIFY(!a.query("SELECT * FROM TabSource WHERE nosuch = ?", {1}));
        QVERIFY2(writeFromB(4), qPrintable(b.errorText()));
        QVERIFY(a.transaction([&] { return a.exec("DELETE FROM TabSource WHERE SourceId = ?", {"S1"}).has_value(); }));
        QVERIFY2(writeFromB(5), qPrintable(b.errorText()));
        QVERIFY(!a.transaction([&] { return a.exec("DELETE FROM TabSource").has_value() && false; }));
        QVERIFY2(writeFromB(6), qPrintable(b.errorText()));
        // And the other way round: while b holds a write transaction, a fails instead of hanging.
        bool bWrote = false, aWrote = true;
        QVERIFY(!b.transaction([&] {
            bWrote = writeFromB(7);
            aWrote = a.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('Z', 'x', 0)").has_value();
            return false;  // roll back b
        }));
        QVERIFY(bWrote);
        if (Fixture::onServer()) {
            // A server writes rows side by side; only transactions wait for each other.
            QVERIFY(aWrote);
            QCOMPARE(a.scalar("SELECT COUNT(*) FROM TabTV")->toInt(), 7);
            return;
        }
        QVERIFY(!aWrote);
        QCOMPARE(a.errorNumber() & 0xFF, qint64(5));  // SQLITE_BUSY
        auto count = a.scalar("SELECT COUNT(*) FROM TabTV");
        QCOMPARE(count->toInt(), 6);
    }

    // A read of several statements while another connection commits between them without
    // waiting (busy timeout 0): on a server they share one snapshot; on SQLite the commit is
    // seen and changed() tells of it, except in the held try, where the reader holds the file
    // until it ends and the writer is refused as busy.
    void oneStateAcrossStatements_data() {
        QTest::addColumn<int>("tryNumber");
        QTest::newRow("first try") << 1;
        QTest::newRow("held try") << Db::OneState::HeldTry;
    }
    void oneStateAcrossStatements() {
        QFETCH(int, tryNumber);
        Fixture fx;
        Db::SetBusyTimeout(0);
        sql("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C01', 'x', 0)");
        const bool held = tryNumber == Db::OneState::HeldTry && !Fixture::onServer();
        Db::Session r;
        Db::Session w;
        auto write = [&](const QString& key) {
            return w.transaction([&] { return w.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'x', 0)", {key}).has_value(); });
        };
        {
            Db::OneState state(r, tryNumber);
            QVERIFY(state.ok());
            QCOMPARE(r.scalar("SELECT COUNT(*) FROM TabTV")->toInt(), 1);
            QCOMPARE(state.changed(), std::optional<bool>(false));
            QCOMPARE(write("C02"), !held);
            if (held) QVERIFY2(w.errorText().startsWith(Db::BusyText()), qPrintable(w.errorText()));
            QCOMPARE(r.scalar("SELECT COUNT(*) FROM TabTV")->toInt(), Fixture::onServer() || held ? 1 : 2);
            QCOMPARE(state.changed(), std::optional<bool>(!Fixture::onServer() && !held));
        }
        // Once it ends, nothing of it is held and the reader sees the commits.
        QVERIFY2(write("C03"), qPrintable(w.errorText()));
        QCOMPARE(r.scalar("SELECT COUNT(*) FROM TabTV")->toInt(), held ? 2 : 3);
    }

    void connectionIsRemovedWithTheSession() {
        Fixture fx;
        SQLITE_ONLY("an SQLite file or connection");
        QString name;
        {
            Db::Session s;
            QVERIFY(s.ok());
            name = s.connectionName();
            QVERIFY(QSqlDatabase::contains(name));
            Db::Session t;
            QVERIFY(t.connectionName() != name);
        }
        QVERIFY(!QSqlDatabase::contains(name));
    }

    void transactionCommitsOrWritesNothing() {
        Fixture fx;
        Db::Session s;
        auto insert = [&](const QString& key) {
            return s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'x', 0)", {key}).has_value();
        };
        auto count = [&] { return s.scalar("SELECT COUNT(*) FROM TabTV")->toInt(); };

        QVERIFY(s.transaction([&] { return insert("C01") && insert("C02"); }));
        QCOMPARE(count(), 2);
        // The body gives up: nothing of it stays, and no database error is reported.
        QVERIFY(!s.transaction([&] { return insert("C03") && false; }));
        QCOMPARE(s.errorNumber(), qint64(0));
        QCOMPARE(count(), 2);
        // A statement fails (duplicate key) even though the body ignores it.
        QVERIFY(!s.transaction([&] {
            insert("C04");
            insert("C01");
            return true;
        }));
        if (Fixture::onServer())
            QCOMPARE(s.errorNumber(), Db::ServerErrorNumber("23505"));  // unique_violation
        else
            QCOMPARE(s.errorNumber() & 0xFF, qint64(19));  // SQLITE_CONSTRAINT
        QCOMPARE(count(), 2);
        // A nested helper joins the outer transaction; its failure undoes the outer work too.
        QVERIFY(!s.transaction([&] {
            insert("C05");
            s.transaction([&] { return insert("C06") && false; });
            return true;
        }));
        QCOMPARE(count(), 2);
        QVERIFY(s.transaction([&] { return insert("C07") && s.transaction([&] { return insert("C08"); }); }));
        QCOMPARE(count(), 4);
    }

    void injectedFaultAtAStep_data() {
        QTest::addColumn<int>("atStep");
        QTest::addColumn<QString>("containing");
        QTest::addColumn<int>("rowsLeft");
        // Steps: BEGIN, three inserts, COMMIT.
        QTest::newRow("begin") << 1 << "" << 0;
        QTest::newRow("first insert") << 2 << "" << 0;
        QTest::newRow("third insert") << 4 << "" << 0;
        QTest::newRow("commit") << 5 << "" << 0;
        QTest::newRow("by text") << 0 << "commit" << 0;
        QTest::newRow("after the end") << 6 << "" << 3;
    }
    void injectedFaultAtAStep() {
        QFETCH(int, atStep);
        QFETCH(QString, containing);
        QFETCH(int, rowsLeft);
        Fixture fx;
        Db::Session s;
        Db::InjectFault({atStep, containing, -77, "boom"});
        const bool ok = s.transaction([&] {
            for (const char* k : {"C01", "C02", "C03"})
                if (!s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, 'x', 0)", {k}))
                    return false;
            return true;
        });
        QCOMPARE(ok, rowsLeft > 0);
        QCOMPARE(Db::FaultFired(), rowsLeft == 0);
        if (!ok) {
            QCOMPARE(s.errorNumber(), qint64(-77));
            QCOMPARE(s.errorText(), QString("boom"));
        }
        Db::ClearFault();
        Db::Session check;
        QCOMPARE(check.scalar("SELECT COUNT(*) FROM TabTV")->toInt(), rowsLeft);
    }

    // A writer waits for another's write lock as long as the busy timeout lets it: it files when
    // the lock comes free in time, and is refused in words when it does not.
    void writerQueuesForTheWriteLock_data() {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("waitsMs");
        QTest::addColumn<bool>("writes");
        QTest::newRow("freed in time") << 600 << 20000 << true;
        QTest::newRow("held too long") << -1 << 300 << false;
    }
    void writerQueuesForTheWriteLock() {
        QFETCH(int, heldMs);
        QFETCH(int, waitsMs);
        QFETCH(bool, writes);
        Fixture fx;
        std::atomic<bool> holding{false}, release{false};
        // Another workstation inside a write transaction: for heldMs, or until told to stop.
        std::thread other([&] {
            Db::Session o;
            o.transaction([&] {
                o.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('O1', 'x', 0)");
                holding = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(heldMs);
                while (!release && (heldMs < 0 || std::chrono::steady_clock::now() < until))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return true;
            });
        });
        while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Db::SetBusyTimeout(waitsMs);
        bool wrote = false;
        {
            Db::Session s;
            wrote = s.transaction([&] { return s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('M1', 'x', 0)").has_value(); });
            if (!wrote) {
                QVERIFY2(Db::IsBusy(s.errorNumber()), qPrintable(s.errorText()));
                QVERIFY2(s.errorText().startsWith(Db::BusyText()), qPrintable(s.errorText()));
                QVERIFY(Db::BusyText().startsWith("The archive was busy"));
            }
        }
        release = true;
        other.join();
        QCOMPARE(wrote, writes);
        QCOMPARE(sqlCount("TabTV"), writes ? 2 : 1);
    }

    // A repair started while another connection holds the write lock, or waits for it too,
    // takes no lock while it waits: the holder commits (or gives up) during the repair's wait,
    // the writer behind it files, and both rows are in the repaired file. Once the repair holds
    // the lock, nobody commits into the file it is rewriting. The test hook sets each step (the
    // holder acts inside the repair's first wait, a late writer at its backup), not timing.
    void repairWaitsWithoutHoldingALock_data() {
        QTest::addColumn<bool>("commits");
        QTest::addColumn<bool>("writerWaiting");
        QTest::newRow("holder commits") << true << false;
        QTest::newRow("holder rolls back") << false << false;
        QTest::newRow("holder commits, a writer waits too") << true << true;
    }
    void repairWaitsWithoutHoldingALock() {
        QFETCH(bool, commits);
        QFETCH(bool, writerWaiting);
        Fixture fx(false);
        SQLITE_ONLY("the file repair");
        const QString file = fx.home + "/r.db";
        const QStringList schema{"CREATE TABLE a (rowid INTEGER PRIMARY KEY, v TEXT)",
                                 "CREATE TABLE b (rowid INTEGER PRIMARY KEY, v TEXT)", "CREATE INDEX b_v ON b (v)"};
        QVERIFY(!Db::CreateFile(file, schema));
        {
            Db::Session s(file);
            QVERIFY(s.transaction([&] {
                for (int i = 0; i < 600; ++i)
                    if (!s.exec("INSERT INTO b (v) VALUES (?)", {QString("%1").arg(i, 40, 10, QChar('0'))})) return false;
                return true;
            }));
        }
        damageLeafPage(file, "b_v");   // the repair has something to rebuild
        Db::SetBusyTimeout(3000);
        Db::Session holder(file);
        QVERIFY(holder.exec("BEGIN IMMEDIATE"));
        QVERIFY(holder.exec("INSERT INTO a (v) VALUES ('held')"));
        std::atomic<bool> writerStarted{false}, writerWrote{false};
        std::thread writer;
        if (writerWaiting) {
            writer = std::thread([&] {
                Db::Session w(file);
                writerStarted = true;
                writerWrote = w.transaction([&] { return w.exec("INSERT INTO a (v) VALUES ('waited')").has_value(); });
            });
            while (!writerStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bool holderEnded = false, lateRefused = false, lateTried = false;
        Db::Fault atBackup;
        atBackup.containing = "FILE backup";
        atBackup.run = [&] {
            lateTried = true;
            Db::SetBusyTimeout(100);
            Db::Session late(file);
            lateRefused = !late.transaction([&] { return late.exec("INSERT INTO a (v) VALUES ('late')").has_value(); }) &&
                          Db::IsBusy(late.errorNumber());
            Db::SetBusyTimeout(3000);
        };
        Db::Fault whileWaiting;
        whileWaiting.containing = "WAIT " + file;
        whileWaiting.run = [&] {
            // Set before the holder lets the waiting writer go: the hook is not for two threads.
            Db::InjectFault(atBackup);
            holderEnded = holder.exec(commits ? "COMMIT" : "ROLLBACK").has_value();
        };
        Db::InjectFault(whileWaiting);
        Db::RepairReport report;
        const auto failure = Db::RepairFile(file, fx.home + "/t.db", [&](const QString& f) { return !Db::CreateFile(f, schema); },
                                            {{"a", {"v"}}, {"b", {"v"}}}, &report);
        if (writer.joinable()) writer.join();
        QVERIFY2(holderEnded, "the holder could not end its transaction while the repair waited");
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(report.repaired);
        QVERIFY(lateTried);
        QVERIFY(lateRefused);
        QCOMPARE(writerWrote.load(), writerWaiting);
        QVERIFY(!Db::CheckIntegrity(file));
        QStringList rows;
        for (const Db::Row& r : *Db::Session(file).query("SELECT v FROM a ORDER BY v")) rows << r.text("v");
        QStringList expected;
        if (commits) expected << "held";
        if (writerWaiting) expected << "waited";
        QCOMPARE(rows, expected);
        QCOMPARE(Db::Session(file).scalar("SELECT COUNT(*) FROM b")->toInt(), 600);
    }

    // The whole file's check reads every page of every table and index, stored bytes included,
    // in steps between which it holds no lock: a writer that waits for no one commits before each
    // of them. Damage anywhere is reported as damage and noted for the repair; a stop ends it.
    void checkInSteps_data() {
        QTest::addColumn<QString>("object");   // whose page is overwritten; empty: none
        QTest::addColumn<QString>("pageType");
        QTest::newRow("sound") << "" << "";
        QTest::newRow("table page") << "b" << "leaf";
        QTest::newRow("index page") << "b_v" << "leaf";
        QTest::newRow("partial index page") << "b_odd" << "leaf";
        QTest::newRow("stored bytes") << "m" << "overflow";
        QTest::newRow("stopped") << "" << "";
    }
    void checkInSteps() {
        QFETCH(QString, object);
        QFETCH(QString, pageType);
        const bool stopping = QByteArray(QTest::currentDataTag()) == "stopped";
        Fixture fx(false);
        SQLITE_ONLY("the file check");
        const QString file = fx.home + "/c.db";
        QVERIFY(!Db::CreateFile(file, {"CREATE TABLE a (rowid INTEGER PRIMARY KEY, v TEXT)",
                                       "CREATE TABLE b (rowid INTEGER PRIMARY KEY, v TEXT)", "CREATE INDEX b_v ON b (v)",
                                       "CREATE INDEX b_odd ON b (v) WHERE rowid % 2 = 1",
                                       "CREATE TABLE m (rowid INTEGER PRIMARY KEY, bytes BLOB, after TEXT)"}));
        {
            Db::Session s(file);
            QVERIFY(s.transaction([&] {
                for (int i = 0; i < 600; ++i)
                    if (!s.exec("INSERT INTO b (v) VALUES (?)", {QString("%1").arg(i, 40, 10, QChar('0'))})) return false;
                for (int i = 0; i < 8; ++i)
                    if (!s.exec("INSERT INTO m (bytes, after) VALUES (?, 'x')", {QByteArray(64 * 1024, char('a' + i))}))
                        return false;
                return true;
            }));
        }
        if (!object.isEmpty()) damagePage(file, object, pageType);

        // Before every step of a table's rows, another connection that waits for no lock writes.
        std::atomic<bool> stop{false};
        int steps = 0, wrote = 0;
        Db::Fault between;
        between.containing = "WHERE rowid >= ?";
        between.times = 1000;
        between.run = [&] {
            ++steps;
            Db::Session w(file);
            w.setBusyTimeout(0);
            if (steps <= 40 && w.exec("INSERT INTO a (v) VALUES ('between')")) ++wrote;
            if (stopping && steps == 5) stop = true;
        };
        Db::InjectFault(between);
        bool finished = true;
        Db::CheckPace pace;
        pace.stepMs = 0;
        pace.restFactor = 0;
        const auto failure = Db::CheckInSteps(file, stop, &finished, pace);
        Db::ClearFault();
        if (object.isEmpty()) {
            QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
            QCOMPARE(finished, !stopping);
            // One row a step: 40 written rows of a, 600 of b and 8 of m, and each table's last,
            // empty step; a stop ends it at once.
            QCOMPARE(steps, stopping ? 5 : 40 + 1 + 600 + 1 + 8 + 1);
        } else {
            QVERIFY(failure.has_value());
            QVERIFY2(Db::IsDamage(failure->number), qPrintable(failure->text));
            QVERIFY(!finished);
        }
        QCOMPARE(wrote, std::min(steps, 40));
    }

    // An index is read by its keys, a step at a time, each step taking up after the last entry
    // read: with NULL keys (which sort first and compare with nothing), keys equal but for case
    // under the index's NOCASE, a column holding numbers, texts and blobs side by side, an
    // index with another collation than its column's and a partial one, every entry is read
    // once and once only, and with stepMs 0 each step reads one entry.
    void checkStepsReadEachIndexEntryOnce() {
        Fixture fx(false);
        SQLITE_ONLY("the file check");
        const QString file = fx.home + "/k.db";
        QVERIFY(!Db::CreateFile(file, {"CREATE TABLE k (rowid INTEGER PRIMARY KEY, a TEXT COLLATE NOCASE, b, n INTEGER)",
                                       "CREATE INDEX k_ab ON k (a, b)", "CREATE INDEX k_b ON k (b)",
                                       "CREATE INDEX k_nb ON k (n, b)", "CREATE INDEX k_bin ON k (a COLLATE BINARY)",
                                       "CREATE INDEX k_odd ON k (a, n) WHERE rowid % 2 = 1",
                                       "CREATE UNIQUE INDEX k_unique ON k (n, rowid)"}));
        const QVariantList as{QVariant(), "abc", "ABC", "Abc", "", "x", "X "};
        const QVariantList bs{QVariant(), qint64(1), -2.5, "b", "B", QByteArray("\x00\x01", 2), QVariant()};
        const QVariantList ns{QVariant(), qint64(7), QVariant(), qint64(-7)};
        int rows = 0;
        {
            Db::Session s(file);
            QVERIFY(s.transaction([&] {
                for (int copy = 0; copy < 3; ++copy)
                    for (const QVariant& a : as)
                        for (const QVariant& b : bs)
                            if (!s.exec("INSERT INTO k (a, b, n) VALUES (?, ?, ?)", {a, b, ns[rows++ % ns.size()]})) return false;
                return true;
            }));
        }
        std::map<QString, std::vector<qint64>> read;
        std::map<QString, int> steps;
        int largest = 0;
        Db::CheckPace pace;
        pace.stepMs = 0;
        pace.restFactor = 0;
        pace.afterStep = [&](const QString& tree, const std::vector<qint64>& rowids, std::chrono::milliseconds) {
            read[tree].insert(read[tree].end(), rowids.begin(), rowids.end());
            ++steps[tree];
            largest = std::max(largest, int(rowids.size()));
        };
        std::atomic<bool> stop{false};
        bool finished = false;
        const auto failure = Db::CheckInSteps(file, stop, &finished, pace);
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(finished);
        QCOMPARE(largest, 1);
        std::vector<qint64> all, odd;
        for (qint64 r = 1; r <= rows; ++r) {
            all.push_back(r);
            if (r % 2 == 1) odd.push_back(r);
        }
        for (const char* name : {"k_ab", "k_b", "k_nb", "k_bin", "k_odd", "k_unique"}) {
            const QString index = QLatin1String(name);
            std::vector<qint64> got = read[index];
            std::sort(got.begin(), got.end());
            const std::vector<qint64>& expected = index == QLatin1String("k_odd") ? odd : all;
            QVERIFY2(got == expected, qPrintable(QString("%1: %2 entries read of %3").arg(index).arg(got.size()).arg(expected.size())));
            // One entry a step and the last step finding none after it.
            QCOMPARE(steps[index], int(expected.size()) + 1);
        }
    }

    // A stored value is read in chunks of 1 MB, a step ending (with stepMs 0) after each, and
    // the next one taking up inside the value; damage in its overflow chain is met by the chunk
    // that reads over it.
    void checkStepsReadStoredValuesInChunks_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound") << false;
        QTest::newRow("overflow page damaged") << true;
    }
    void checkStepsReadStoredValuesInChunks() {
        QFETCH(bool, damaged);
        Fixture fx(false);
        SQLITE_ONLY("the file check");
        const QString file = fx.home + "/m.db";
        QVERIFY(!Db::CreateFile(file, {"CREATE TABLE m (rowid INTEGER PRIMARY KEY, bytes BLOB, after TEXT, n INTEGER)"}));
        {
            Db::Session s(file);
            QVERIFY(s.exec("INSERT INTO m (bytes, after, n) VALUES (x'01', 'a', 1)"));
            QVERIFY(s.exec("INSERT INTO m (bytes, after, n) VALUES (?, ?, 2)", {QByteArray(3 << 20, 'm'), QString(5000, 'z')}));
            QVERIFY(s.exec("INSERT INTO m (bytes, after, n) VALUES (NULL, 'c', 3)"));
        }
        if (damaged) damagePage(file, "m", "overflow");
        std::vector<std::vector<qint64>> steps;
        Db::CheckPace pace;
        pace.stepMs = 0;
        pace.restFactor = 0;
        pace.afterStep = [&](const QString& tree, const std::vector<qint64>& rowids, std::chrono::milliseconds) {
            if (tree == "m") steps.push_back(rowids);
        };
        std::atomic<bool> stop{false};
        bool finished = false;
        const auto failure = Db::CheckInSteps(file, stop, &finished, pace);
        if (damaged) {
            QVERIFY(failure.has_value());
            QVERIFY2(Db::IsDamage(failure->number), qPrintable(failure->text));
            QVERIFY(!finished);
            // Met inside the large value: the first row and its first chunk were read before.
            QVERIFY(steps.size() >= 2);
            QCOMPARE(steps[0], std::vector<qint64>{1});
            QCOMPARE(steps[1], std::vector<qint64>{});
            return;
        }
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(finished);
        const std::vector<std::vector<qint64>> expected{{1}, {}, {}, {2}, {3}, {}};
        QCOMPARE(steps, expected);
    }

    // The check's steps of a table hold a chunk of a stored value at a time, not the value: their
    // peak memory stays far below a row of 64 MB.
    void checkStepsHoldAChunkNotARow() {
        Fixture fx(false);
        SQLITE_ONLY("the file check");
        QFile reset("/proc/self/clear_refs");
        if (!reset.open(QIODevice::WriteOnly)) QSKIP("the peak of resident memory cannot be reset here");
        const QString file = fx.home + "/big.db";
        constexpr qint64 Row = 64 << 20;
        QVERIFY(!Db::CreateFile(file, {"CREATE TABLE m (rowid INTEGER PRIMARY KEY, bytes BLOB, note TEXT)"}));
        {
            Db::Session s(file);
            QVERIFY(s.exec("INSERT INTO m (bytes, note) VALUES (zeroblob(?), 'n')", {Row}));
            QVERIFY(s.exec("UPDATE m SET note = ? WHERE rowid = 1", {QString(4 << 20, 't')}));
        }
        const auto status = [](const char* field) {
            QFile f("/proc/self/status");
            f.open(QIODevice::ReadOnly);
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
            return qint64(-1);
        };
        QVERIFY(reset.write("5") == 1);
        reset.close();
        const qint64 before = status("VmRSS:");
        // Few steps, each as long as it takes: what a step allocates and frees (its statement,
        // its blob handles) then churns no memory the sanitizer's quarantine would keep.
        Db::CheckPace pace;
        pace.stepMs = 60000;
        pace.restFactor = 0;
        // The peak once the rows are read (the structure's phase after them reads pages of its own).
        qint64 peak = -1;
        pace.afterStep = [&](const QString& tree, const std::vector<qint64>&, std::chrono::milliseconds) {
            if (tree == "m") peak = status("VmHWM:");
        };
        std::atomic<bool> stop{false};
        bool finished = false;
        const auto failure = Db::CheckInSteps(file, stop, &finished, pace);
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(finished);
        QVERIFY2(before > 0 && peak > 0 && peak - before < 16 << 20, qPrintable(QString("%1 MB above the %2 MB before").arg((peak - before) >> 20).arg(before >> 20)));
    }

    // Between two steps the check rests restFactor times as long as the step took: each table
    // step here lasts 5 ms at least, so each rest is 15 ms at least.
    void checkStepsRest() {
        Fixture fx(false);
        SQLITE_ONLY("the file check");
        const QString file = fx.home + "/r.db";
        QVERIFY(!Db::CreateFile(file, {"CREATE TABLE a (rowid INTEGER PRIMARY KEY, v TEXT)", "CREATE INDEX a_v ON a (v)"}));
        {
            Db::Session s(file);
            for (int i = 0; i < 4; ++i) QVERIFY(s.exec("INSERT INTO a (v) VALUES (?)", {QString::number(i)}));
        }
        Db::Fault slow;
        slow.containing = "FROM \"a\"";
        slow.times = 1000;
        slow.run = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
        Db::InjectFault(slow);
        std::vector<qint64> rests;
        Db::CheckPace pace;
        pace.stepMs = 0;
        pace.restFactor = 3;
        pace.afterStep = [&](const QString& tree, const std::vector<qint64>&, std::chrono::milliseconds rest) {
            if (tree.startsWith("a")) rests.push_back(rest.count());
        };
        std::atomic<bool> stop{false};
        bool finished = false;
        const auto failure = Db::CheckInSteps(file, stop, &finished, pace);
        Db::ClearFault();
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QVERIFY(finished);
        QCOMPARE(rests.size(), std::size_t(2 * (4 + 1)));   // the table's and the index's steps
        for (const qint64 rest : rests) QVERIFY2(rest >= 15, qPrintable(QString("a rest of %1 ms").arg(rest)));
    }

    // Once a writer holds the write lock, a row lock held by a connection outside that order
    // (a single statement, the server's maintenance) is waited for, not taken for a busy
    // archive after the busy timeout.
    void rowLockInsideTheWriteLockIsWaitedFor() {
        Fixture fx;
        if (!Fixture::onServer()) QSKIP("a database server only: SQLite's write lock is the file's");
        sql("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C1', 'x', 0)");
        std::atomic<bool> holding{false};
        std::thread other([&] {
            Db::Session o;
            o.exec("BEGIN");
            o.exec("UPDATE TabTV SET tExt = 'other' WHERE tvid = 'C1'");
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            o.exec("COMMIT");
        });
        while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Db::SetBusyTimeout(200);
        Db::Session s;
        const bool wrote = s.transaction([&] { return s.exec("UPDATE TabTV SET tExt = 'mine' WHERE tvid = 'C1'").has_value(); });
        other.join();
        QVERIFY2(wrote, qPrintable(s.errorText()));
        QCOMPARE(sqlValue("SELECT tExt FROM TabTV WHERE tvid = 'C1'").toString(), QString("mine"));
    }

    // A COMMIT whose connection was lost may have landed: only then is the outcome unknown, and
    // a new connection tells whether the rows are there.
    void commitOutcome_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("unknown");
        QTest::newRow("connection lost") << "08006" << true;
        QTest::newRow("server shut down") << "57P01" << true;
        QTest::newRow("refused") << "23505" << false;
    }
    void commitOutcome() {
        QFETCH(QString, state);
        QFETCH(bool, unknown);
        Fixture fx;
        const QString count = "SELECT COUNT(*) FROM TabTV WHERE tvid = ?";
        {
            Db::Session s;
            Db::InjectFault({0, "COMMIT", Db::ServerErrorNumber(state), "lost"});
            QVERIFY(!s.transaction([&] { return s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C1', 'x', 0)").has_value(); }));
            QCOMPARE(s.commitUnknown(), unknown);
            QVERIFY(s.transaction([&] { return s.exec("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C2', 'x', 0)").has_value(); }) ||
                    Fixture::onServer());   // a server connection that failed is not used again
            QVERIFY(!s.commitUnknown());
        }
        QCOMPARE(Db::Landed(count, {"C1"}), std::optional<bool>(false));
        sql("INSERT INTO TabTV (tvid, tExt, Rec) VALUES ('C3', 'x', 0)");
        QCOMPARE(Db::Landed(count, {"C3"}), std::optional<bool>(true));
        Db::Error why;
        QCOMPARE(Db::Landed("SELECT COUNT(*) FROM NoSuchTable", {}, &why), std::optional<bool>());
        QVERIFY(why.number != 0);
    }

    void sslSettings_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("verify-full") << "verify-full" << "/etc/office ca/root.crt" << "";
        QTest::newRow("unknown") << "verify" << "" << "DBSSLMode \"verify\" is not one of";
        QTest::newRow("letter case") << "Require" << "" << "DBSSLMode \"Require\" is not one of";
        QTest::newRow("root with ;") << "verify-ca" << "/etc/a;b.crt" << "DBSSLRootCert \"/etc/a;b.crt\" holds";
    }
    void sslSettings() {
        QFETCH(QString, mode);
        QFETCH(QString, root);
        QFETCH(QString, problem);
        Db::Target t;
        t.engine = Db::Engine::Postgres;
        t.sslMode = mode;
        t.sslRootCert = root;
        const QString found = Db::SslProblem(t);
        QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.startsWith(problem), qPrintable(found));
    }

    void injectedFaultOnOpen() {
        Fixture fx;
        Db::InjectFault({0, "OPEN", 14, "cannot open"});
        Db::Session s;
        QVERIFY(!s.ok());
        QCOMPARE(s.errorText(), QString("cannot open"));
        Db::Session t;  // the fault fires once
        QVERIFY(t.ok());
        QCOMPARE(Db::StepsSinceInject(), 2);
    }

    void damageNumbers_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("damage");
        QTest::newRow("corrupt") << qint64(11) << true;
        QTest::newRow("corrupt vtab") << qint64(267) << true;
        QTest::newRow("not a db") << qint64(26) << true;
        QTest::newRow("busy") << qint64(5) << false;
        QTest::newRow("cantopen") << qint64(14) << false;
        QTest::newRow("negative") << qint64(-2147467259) << false;
        QTest::newRow("another engine's damage number") << qint64(3343) << false;
    }
    void damageNumbers() {
        QFETCH(qint64, number);
        QFETCH(bool, damage);
        QCOMPARE(Db::IsDamage(number), damage);
    }

    void garbageFileReportsDamage() {
        Fixture fx(false);
        SQLITE_ONLY("an SQLite file or connection");
        writeFile(fx.dbFile, QByteArray(8192, 'G'));
        Db::Session s;
        QVERIFY(s.ok());  // SQLite reads nothing until the first statement
        QVERIFY(!s.query("SELECT * FROM TabMain"));
        QVERIFY(Db::IsDamage(s.errorNumber()));
    }

    void registeredFunction() {
        Fixture fx;
        SQLITE_ONLY("an SQLite file or connection");
        Db::Session s;
        QVERIFY(s.registerFunction("qv_twice", 1, [](const QVariantList& a) { return QVariant(a.at(0).toString().repeated(2)); }));
        auto v = s.scalar("SELECT qv_twice(?)", {"ab"});
        QVERIFY(v);
        QCOMPARE(v->toString(), QString("abab"));
        Db::Session other;  // functions live per connection
        QVERIFY(!other.scalar("SELECT qv_twice('x')"));
    }
};

QTEST_MAIN(DbTest)
#include "Db_test.moc"
