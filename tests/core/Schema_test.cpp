/*
 * Checks the database schema on whichever engine the fixture runs, SQLite or a server. It covers
 * column order for each table and the view, and that Schema::Create refuses an existing file and
 * leaves none after a failure. It also covers case-blind unique keys, matching and sorting, the
 * lowest rowid as the first row, constrained boolean, date and time columns, numeric media
 * positions and newest-first logs. columnsOf reads names from each engine's catalogue, and Db's
 * fault injection forces chosen statements to fail.
 */
#include <QFile>
#include <QTest>

#include "Fixture.h"
#include "core/Conv.h"
#include "core/Schema.h"
#include "platform/db/Db.h"

namespace {

// A table's columns in their order, lower case (a server folds them so).
QStringList columnsOf(Db::Session& s, const QString& table) {
    QStringList names;
    // The server's catalogue keeps folded lower-case names, so the table name is lowered for it.
    // Ordering by ordinal_position or cid gives declaration order on either engine.
    auto rows = s.engine() == Db::Engine::Postgres
        ? s.query("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                  "AND table_name = ? ORDER BY ordinal_position", {table.toLower()})
        : s.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table});
    for (const Db::Row& r : *rows)
        names << r.value(0).toString().toLower();
    return names;
}

}  // namespace

class SchemaTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Db::ClearFault(); }
    void cleanup() { Db::ClearFault(); }

    void tablesAndView_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("TabMain") << "TabMain"
                                 << QStringList{"SerialNo", "Title", "tDesc", "NoRuj", "Bil", "Tindakan", "TarikhTerima", "Drpd",
                                                "Kpd", "SourceId", "DateInsert", "MaterialDate", "UserInsert", "Allow2Public",
                                                "CatId", "TvIdx"};
        QTest::newRow("TabSerialNo") << "TabSerialNo"
                                     << QStringList{"SerialNo", "tIndex", "FileName", "FileWithExt", "Folder", "MediaiD",
                                                    "Title", "tDesc", "Note", "COPY", "UserInsert"};
        QTest::newRow("TabTV") << "TabTV" << QStringList{"tvid", "tExt", "Rec", "UserInsert"};
        QTest::newRow("TabSource") << "TabSource" << QStringList{"SourceId", "Source", "tDesc"};
        QTest::newRow("TabLogin") << "TabLogin"
                                  << QStringList{"SysId", "Name", "ic", "EmpNo", "Dept", "Position", "DateReg", "login",
                                                 "Password", "Level"};
        QTest::newRow("TabLog") << "TabLog"
                                << QStringList{"UserId", "Name", "UserType", "LogInDate", "LogInTime", "LogOutDate",
                                               "LogOutTime", "Wks"};
        QTest::newRow("TabErrLog") << "TabErrLog" << QStringList{"Date", "Time", "ErrNo", "ErrDesc", "SubName", "Terminal"};
        QTest::newRow("QDocSummary") << "QDocSummary"
                                     << QStringList{"SerialNo", "tIndex", "FileWithExt", "MediaType", "Title", "tDesc", "Note"};
    }
    void tablesAndView() {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        Fixture fx;
        Db::Session s;
        QStringList expected;
        // Every table names its rowid first; the view does not show it.
        if (table != "QDocSummary") expected << "rowid";
        for (const QString& c : columns) expected << c.toLower();
        QCOMPARE(columnsOf(s, table), expected);
        // The statements of the system spell names in other cases; they must all arrive.
        QVERIFY(s.query(QString("SELECT * FROM %1").arg(table.toLower())));
    }

    void createRefusesAnExistingFile() {
        Fixture fx;  // made the file already
        // Skipped on a server, where there is no database file for Create to make.
        SQLITE_ONLY("makes a file");
        Db::Session s;
        QVERIFY(s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_1', 'LETTER', '')"));
        // Create must fail without touching the file: the row inserted just before is still
        // counted afterwards.
        QVERIFY(!Schema::Create(fx.dbFile));
        QCOMPARE(s.scalar("SELECT COUNT(*) FROM TabSource")->toInt(), 1);
    }

    void failedCreateLeavesNoFile() {
        Fixture fx(false);
        SQLITE_ONLY("makes a file");
        // Fails the statement that creates the view, so Create must give up and remove the file it
        // had begun.
        Db::InjectFault({0, "CREATE VIEW", 1, "no"});
        QVERIFY(!Schema::Create(fx.dbFile));
        QVERIFY(!QFile::exists(fx.dbFile));
        Db::ClearFault();
        // With the fault cleared, the same path succeeds, which shows the failed attempt left
        // nothing in the way.
        QVERIFY(Schema::Create(fx.dbFile));
        // The new file must not be readable by group or others, nor writable by others.
        QVERIFY(!(QFile::permissions(fx.dbFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    void uniqueKeys_data() {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QVariantList>("first");
        QTest::addColumn<QVariantList>("second");
        // Each row inserts two keys that are equal or differ only in case; the second insert must
        // hit the unique constraint.
        QTest::newRow("tvid") << "INSERT INTO TabTV (tvid, tExt, Rec) VALUES (?, ?, 0)" << QVariantList{"C01", "A"}
                              << QVariantList{"c01", "B"};
        QTest::newRow("SerialNo") << "INSERT INTO TabMain (SerialNo, Title) VALUES (?, ?)" << QVariantList{"R123", "A"}
                                  << QVariantList{"r123", "B"};
        QTest::newRow("login") << "INSERT INTO TabLogin (SysId, login) VALUES (?, ?)" << QVariantList{"AD1", "admin"}
                               << QVariantList{"AD2", "ADMIN"};
        QTest::newRow("SysId") << "INSERT INTO TabLogin (SysId, login) VALUES (?, ?)" << QVariantList{"AD1", "a"}
                               << QVariantList{"AD1", "b"};
        QTest::newRow("SourceId") << "INSERT INTO TabSource (SourceId, Source) VALUES (?, ?)" << QVariantList{"L_14-30-15", "A"}
                                  << QVariantList{"L_14-30-15", "B"};
    }
    void uniqueKeys() {
        QFETCH(QString, insert);
        QFETCH(QVariantList, first);
        QFETCH(QVariantList, second);
        Fixture fx;
        Db::Session s;
        QVERIFY(s.exec(insert, first));
        QVERIFY(!s.exec(insert, second));
        // The server's error number comes from the SQLSTATE code through Db::ServerErrorNumber.
        // SQLite's extended codes keep the primary code in the low byte, so masking with 0xFF
        // turns, e.g., 2067 (0x813) into 19.
        if (Fixture::onServer())
            QCOMPARE(s.errorNumber(), Db::ServerErrorNumber("23505"));  // unique_violation
        else
            QCOMPARE(s.errorNumber() & 0xFF, qint64(19));  // SQLITE_CONSTRAINT
    }

    // Texts compare, match and sort without case on either engine, and "the first row" is the
    // lowest rowid, whatever order the rows are read in otherwise.
    void caseAndFirstRow() {
        Fixture fx;
        Db::Session s;
        for (const char* serial : {"C0101", "b02", "a03"})
            QVERIFY(s.exec("INSERT INTO TabMain (SerialNo, CatId, TvIdx) VALUES (?, 'C01', '00000001')", {serial}));
        // The pattern c01% matches C0101 but neither b02 nor a03, so exactly one row is found
        // without regard to case.
        QCOMPARE(s.query("SELECT SerialNo FROM TabMain WHERE SerialNo LIKE ?", {"c01%"})->size(), size_t(1));
        // The escaped pattern must give the same result when the text holds no wildcard
        // characters.
        QCOMPARE(s.query("SELECT SerialNo FROM TabMain WHERE SerialNo LIKE ? ESCAPE '\\'",
                         {Db::EscapeLike("c01") + "%"})->size(), size_t(1));
        // Equality ignores case too: B02 finds b02.
        QCOMPARE(s.query("SELECT SerialNo FROM TabMain WHERE SerialNo = ?", {"B02"})->size(), size_t(1));
        QStringList sorted;
        for (const Db::Row& r : *s.query("SELECT SerialNo FROM TabMain ORDER BY SerialNo")) sorted << r.text("SerialNo");
        // Sorted without case; a plain byte order would put C0101 ahead of a03 and b02.
        QCOMPARE(sorted, (QStringList{"a03", "b02", "C0101"}));
        // C0101 was inserted first, so it holds the lowest rowid.
        QCOMPARE(s.scalar("SELECT SerialNo FROM TabMain ORDER BY rowid LIMIT 1")->toString(), QString("C0101"));
        QVERIFY(s.exec("DELETE FROM TabMain WHERE SerialNo = ?", {"C0101"}));
        QVERIFY(s.exec("INSERT INTO TabMain (SerialNo, CatId, TvIdx) VALUES (?, 'C01', '00000002')", {"A00"}));
        // After deleting C0101 and adding A00, the first row is b02, not A00, even though A00
        // sorts lower: "first" goes by rowid, not by value.
        QCOMPARE(s.scalar("SELECT SerialNo FROM TabMain ORDER BY rowid LIMIT 1")->toString(), QString("b02"));
    }

    // Booleans an insert leaves out read False; columns refuse what is not 0/1 or an ISO date.
    void columnValues() {
        Fixture fx;
        Db::Session s;
        QVERIFY(s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, MediaiD) VALUES (?, ?, ?, ?)",
                       {"R1", "1", "a.jpg", "01"}));
        auto r = s.query("SELECT COPY, Folder FROM TabSerialNo");
        // The insert gave neither COPY nor Folder, so both read back as 0.
        QCOMPARE(r->front().value("COPY").toLongLong(), 0LL);
        QCOMPARE(r->front().value("Folder").toLongLong(), 0LL);
        // 2 is neither 0 nor 1, so the column refuses it.
        QVERIFY(!s.exec("UPDATE TabSerialNo SET COPY = 2"));
        QVERIFY(s.exec("INSERT INTO TabMain (SerialNo, DateInsert) VALUES (?, ?)", {"R1", Conv::DateParam("05-SEP-07")}));
        // An empty date text passes through DateParam and is accepted.
        QVERIFY(s.exec("INSERT INTO TabMain (SerialNo, DateInsert) VALUES (?, ?)", {"R2", Conv::DateParam("")}));
        // The same date as raw display text is refused; only the form DateParam produces is
        // stored.
        QVERIFY(!s.exec("INSERT INTO TabMain (SerialNo, DateInsert) VALUES (?, ?)", {"R3", "05-SEP-07"}));
        // A well-formed ISO date for a day that does not exist is refused as well.
        QVERIFY(!s.exec("INSERT INTO TabMain (SerialNo, DateInsert) VALUES (?, ?)", {"R4", "2007-02-30"}));
        // A 12-hour clock text is refused as it stands and accepted once converted by
        // Conv::TimeParam.
        QVERIFY(!s.exec("INSERT INTO TabLog (UserId, LogInTime) VALUES (?, ?)", {"U", "2:30 PM"}));
        QVERIFY(s.exec("INSERT INTO TabLog (UserId, LogInTime) VALUES (?, ?)", {"U", Conv::TimeParam("2:30 PM")}));
        // The two bounds arrive in different text forms and both convert; only R1's date lies
        // between them, while R2's empty date does not.
        auto dates = s.query("SELECT DateInsert FROM TabMain WHERE DateInsert BETWEEN ? AND ?",
                             {Conv::DateParam("01-Sep-07"), Conv::DateParam("9/30/2007")});
        QCOMPARE(dates->size(), size_t(1));
    }

    // "9" before "10" in a document, both through the table and the report view.
    void mediaPositionsSortAsNumbers() {
        Fixture fx;
        Db::Session s;
        // Position 9 gets media type 05 and the others 01, so the view's MediaType column can be
        // checked row by row.
        for (const char* idx : {"10", "9", "1", "2"})
            QVERIFY(s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, MediaiD, Title, tDesc, Note) "
                           "VALUES (?, ?, ?, ?, '', '', '')",
                           {"R1", idx, QString("f%1.jpg").arg(idx), idx == QString("9") ? "05" : "01"}));
        // A second document with type 06 checks that the view sorts documents before positions.
        QVERIFY(s.exec("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, MediaiD) VALUES ('R0', '3', 'x', '06')"));
        // CAST gives 1, 2, 9, 10; a text sort would give 1, 10, 2, 9.
        auto rows = s.query("SELECT tIndex FROM TabSerialNo WHERE SerialNo = ? ORDER BY CAST(tIndex AS INTEGER)", {"R1"});
        QStringList order;
        for (const auto& r : *rows)
            order << r.text("tIndex");
        QCOMPARE(order, QStringList({"1", "2", "9", "10"}));
        auto view = s.query("SELECT * FROM QDocSummary ORDER BY SerialNo, CAST(tIndex AS INTEGER)");
        QStringList seen;
        for (const auto& r : *view)
            seen << r.text("SerialNo") + "/" + r.text("tIndex") + "/" + r.text("MediaType");
        // Types 01, 05 and 06 must come out as the names shown, R0 ahead of R1.
        QCOMPARE(seen, QStringList({"R0/3/OTHERS", "R1/1/IMAGE", "R1/2/IMAGE", "R1/9/HTML", "R1/10/IMAGE"}));
    }

    // Newest first across a month's and a year's end, whatever text form the dates came in.
    void logsNewestFirst() {
        Fixture fx;
        Db::Session s;
        const QList<QPair<QString, QString>> rows = {
            {"30-09-07", "23:59:59"}, {"01-10-07", "00:00:01"}, {"31-12-07", "08:00:00"},
            {"01-01-08", "07:00:00"}, {"01-01-08", "10:00:00"}, {"15-06-99", "12:00:00"},
        };
        for (const auto& [d, t] : rows) {
            // ErrDesc keeps the day and time text as given, so the order read back can be compared
            // with the list directly.
            QVERIFY(s.exec("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) VALUES (?, ?, 0, ?, '', '')",
                           {Conv::DateParam(d), Conv::TimeParam(t), d + " " + t}));
            // TabLog gets the same day in another text form, the upper-case day, month name and
            // year form. This shows DateParam accepts either and that both tables sort alike.
            const QString named = Conv::DateText(Conv::ToDate(d), Conv::DateForm::DdMmmYy).toUpper();
            QVERIFY(s.exec("INSERT INTO TabLog (UserId, LogInDate, LogInTime) VALUES (?, ?, ?)",
                           {d + " " + t, Conv::DateParam(named), Conv::TimeParam(t)}));
        }
        // The row with year 99 comes last, so two-digit years are not compared as text; within one
        // day the time decides.
        const QStringList newestFirst = {"01-01-08 10:00:00", "01-01-08 07:00:00", "31-12-07 08:00:00",
                                         "01-10-07 00:00:01", "30-09-07 23:59:59", "15-06-99 12:00:00"};
        QStringList errOrder, logOrder;
        for (const auto& r : *s.query("SELECT ErrDesc FROM TabErrLog ORDER BY date DESC, time DESC"))
            errOrder << r.text("ErrDesc");
        // The table and columns are named in lower case here, and both engines must accept that
        // for mixed-case names.
        for (const auto& r : *s.query("SELECT UserId FROM tablog ORDER BY logindate DESC, logintime DESC"))
            logOrder << r.text("UserId");
        QCOMPARE(errOrder, newestFirst);
        QCOMPARE(logOrder, newestFirst);
    }
};

QTEST_MAIN(SchemaTest)
#include "Schema_test.moc"
