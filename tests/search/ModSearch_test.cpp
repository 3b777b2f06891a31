/*
 * Drives the document search through its window against the small archive SearchKit builds, then
 * checks what reached the catalogue tree, the header counters, the dialogs and the error log. Each
 * test makes a fresh Fixture and fills it with archive(). It then tells TestDialogs which message
 * it expects before the search runs, and a pending count of zero afterwards proves that message
 * appeared. Data-driven cases pass an Entry through search(), which sets the options and fields
 * the way a user would. Other tests set ModHeader::SearchCase and the window's fields themselves
 * and call ModSearch's procedures directly.
 */
#include <QTest>

#include "SearchKit.h"
#include "TestDialogs.h"
#include "catalogue/ModTV.h"
#include "core/Schema.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "search/ModSearch.h"

using namespace SearchKit;

namespace {

constexpr quint32 HeaderBlue = 0xD98E4A;
constexpr quint32 LightGrey = 0xE0E0E0;
// Passed as the category text in indexes() for the date-only statement of case 11.
const QString Opened = "[SEMUA KATEGORI]";
// The two kinds of search report nothing found with messages that differ by one space before the
// mark, so each test expects the one for the kind it runs.
const QString NothingDocument = "Data Does Not Exist !";
const QString NothingCatalog = "Data Does Not Exist!";

// What the user enters before pressing "Search Doc".
struct Entry {
    QString keyword;
    QString category;   // a key clicked in the window's tree, "R" for the root; "" as opened
    QString type;
    QString start, end;
    // True picks OptCatalog and the catalogue date boxes; false picks OptKeratan and the document
    // date boxes.
    bool catalog = true;
    // True clicks OptAll, false OptOwn; finds() expects ModHeader::SearchOwned to be the opposite
    // of this.
    bool all = false;
};

// Fills the window as the user would and presses the button. The picker's dates go into the
// boxes (the document-date boxes are typed into).
void search(const Entry& e) {
    // open() makes the catalogue window first, so the search window is shown over it.
    FrmSearch& w = open();
    (e.catalog ? w.OptCatalog : w.OptKeratan)->click();
    (e.all ? w.OptAll : w.OptOwn)->click();
    w.TxtKey->setText(e.keyword);
    // An empty category clicks no node, which leaves the window's category as it opened.
    if (!e.category.isEmpty()) w.TreeView_NodeClick(w.TreeView->Node(e.category));
    // The type is typed as text, so case differences reach the search (see the "typed type, other
    // case" row).
    w.CmbSource->setText(e.type);
    (e.catalog ? w.TxtCatStart : w.TxtDateStart)->setText(e.start);
    (e.catalog ? w.TxtCatEnd : w.TxtDateEnd)->setText(e.end);
    // Pressing the button runs the search with whatever the steps above left in the window.
    w.CmdSearch->click();
}

// True when the catalogue header is painted in the search results' colour; results() expects it
// after hits and nothingFound() expects it unchanged.
bool searchLook() { return Colors::BackColor(Form<FrmMainData>().LblHeader) == LightGrey; }

QStringList tables() { return tableNames(); }

// Runs SQLite's EXPLAIN QUERY PLAN on the statement with its bound parameters and joins each row's
// detail with " / ", so a test can look for "USING INDEX name" anywhere in the plan.
QString plan(const ModSearch::Statement& st) {
    QStringList out;
    for (const Db::Row& r : sqlRows("EXPLAIN QUERY PLAN " + st.sql, st.params)) out << r.text("detail");
    return out.join(" / ");
}

}  // namespace

Q_DECLARE_METATYPE(Entry)

class ModSearchTest : public QObject {
    Q_OBJECT
private slots:
    // What each kind of search finds in the small archive, in SerialNo order.
    void finds_data() {
        // Expected serials are compared as text, so R10 sorts before R2.
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QStringList>("found");
        using L = QStringList;
        QTest::newRow("keyword in Title, any case") << Entry{"ab", "", "", "", "", true, true} << L{"A1"};
        QTest::newRow("keyword in NoRuj") << Entry{"k-7", "R", "", "", "", true, true} << L{"R10"};
        QTest::newRow("keyword in tDesc") << Entry{"QUOTE", "", "", "", "", true, true} << L{"R2"};
        QTest::newRow("owned keyword") << Entry{"e", "", "", "", "", true, false} << L{"R2"};
        // With "e" and every owner, B5, R10 and R2 match in title or description, while A1 ("XABY"
        // / "first") does not; the owned row above narrows to Me's A1 and R2, leaving R2.
        QTest::newRow("all keyword") << Entry{"e", "", "", "", "", true, true} << L{"B5", "R10", "R2"};
        // C01 as a key prefix covers C01, C0101, C0102 and C010203, giving A1, R10 and R2; B5 is
        // filed under C02.
        QTest::newRow("category prefix") << Entry{"", "C01", "", "", "", true, true} << L{"A1", "R10", "R2"};
        // Only R2, filed under C010203, sits below C0102.
        QTest::newRow("category below") << Entry{"", "C0102", "", "", "", true, true} << L{"R2"};
        // Catalogue dates 2007-05-01 (A1), 2007-06-15 (R10) and 2007-06-30 (R2) all fall in the
        // interval, so both ends count.
        QTest::newRow("category, dates")
            << Entry{"", "C01", "", "5/1/2007", "6/30/2007", true, true} << L{"A1", "R10", "R2"};
        QTest::newRow("keyword, category, dates (case 12)")
            << Entry{"min", "C01", "", "5/1/2007", "6/30/2007", true, true} << L{"R2"};
        QTest::newRow("as opened alone") << Entry{"", "", "", "", "", true, true} << L{"A1", "B5", "R10", "R2"};
        // The document kind with every owner lists all four documents; the owned row below keeps
        // Me's A1 and R2.
        QTest::newRow("root alone") << Entry{"", "R", "", "", "", false, true} << L{"A1", "B5", "R10", "R2"};
        QTest::newRow("root alone, owned") << Entry{"", "R", "", "", "", true, false} << L{"A1", "R2"};
        QTest::newRow("as opened, owned") << Entry{"", "", "", "", "", false, false} << L{"A1", "R2"};
        // R10 and B5 are the two LETTER documents; the next row shows the type ignores case.
        QTest::newRow("type") << Entry{"", "R", "LETTER", "", "", true, true} << L{"B5", "R10"};
        QTest::newRow("typed type, other case") << Entry{"", "R", "letter", "", "", true, true} << L{"B5", "R10"};
        QTest::newRow("type, category") << Entry{"", "C01", "MEMO", "", "", true, true} << L{"A1", "R2"};
        // R10 (catalogued 06-15) and R2 (06-30) sit exactly on the two ends.
        QTest::newRow("catalog dates, both ends")
            << Entry{"", "R", "", "6/15/2007", "6/30/2007", true, true} << L{"R10", "R2"};
        // R10 was filed 2008-01-31 and R2 2008-02-01, one on each end of the interval.
        QTest::newRow("document dates, both ends")
            << Entry{"", "R", "", "1/31/2008", "2/1/2008", false, true} << L{"R10", "R2"};
        // "2008-01-31" and "01-Feb-08" are read as the same two days as the row above.
        QTest::newRow("document dates, typed ISO")
            << Entry{"", "R", "", "2008-01-31", "01-Feb-08", false, true} << L{"R10", "R2"};
        // No document was filed in 2007, so the document kind finds nothing although the catalogue
        // dates would match.
        QTest::newRow("document kind ignores catalog dates")
            << Entry{"", "R", "", "6/15/2007", "6/30/2007", false, true} << L{};
        // Start equal to end still finds A1, catalogued on that day.
        QTest::newRow("one day") << Entry{"", "", "", "5/1/2007", "5/1/2007", true, false} << L{"A1"};
        // Only R10 is a LETTER under C01 catalogued in 2007 with an "r" in its text ("Tender").
        QTest::newRow("type, dates, keyword, category")
            << Entry{"r", "C01", "LETTER", "1/1/2007", "12/31/2007", true, true} << L{"R10"};
        // % stands for the "_" in "under_score", so only B5 matches.
        QTest::newRow("% is a wildcard") << Entry{"r%score", "", "", "", "", true, true} << L{"B5"};
        // _ stands for the "e" of "Tender".
        QTest::newRow("_ is a wildcard") << Entry{"t_nder", "", "", "", "", true, true} << L{"R10"};
        // R10 matches "tender" but belongs to Other, so an owned search finds nothing.
        QTest::newRow("owned never lists others") << Entry{"tender", "", "", "", "", true, false} << L{};
    }
    void finds() {
        QFETCH(Entry, entry);
        QFETCH(QStringList, found);
        Fixture fx;
        archive(fx);
        // The clock is fixed at 2008-03-15 10:00.
        Clock::SetFixed(QDateTime(QDate(2008, 3, 15), QTime(10, 0)));
        TestDialogs dlg;
        // The nothing-found message is expected only for rows that list no serial.
        if (found.isEmpty()) dlg.expect(entry.catalog ? NothingCatalog : NothingDocument);
        search(entry);
        QCOMPARE(dlg.pending(), 0);
        QCOMPARE(hitSerials(), found);
        // The header count must equal the number of hits listed.
        QCOMPARE(ModHeader::SearchCount, int(found.size()));
        QCOMPARE(ModHeader::SearchOwned, !entry.all);
        // No search in the table may log an error.
        QCOMPARE(errorTags(), QStringList());
    }

    // Values that would break or widen a statement built as text are searched as what they are.
    void hostileValues_data() {
        // Each keyword runs once for owned and once for every owner; SQL text in the keyword must
        // match as plain characters.
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("found");
        for (bool all : {false, true}) {
            const char* limit = all ? ", all" : ", owned";
            // A lone quote finds R2 through "it's a quote", which is owned by Me and so listed
            // either way.
            QTest::addRow("quote%s", limit) << "'" << all << QStringList{"R2"};
            QTest::addRow("or true%s", limit) << "' OR '1'='1" << all << QStringList{};
            QTest::addRow("drop%s", limit) << "'; DROP TABLE TabMain; --" << all << QStringList{};
            QTest::addRow("brackets%s", limit) << "%') OR ('1'='1" << all << QStringList{};
        }
    }
    void hostileValues() {
        QFETCH(QString, keyword);
        QFETCH(bool, all);
        QFETCH(QStringList, found);
        Fixture fx;
        archive(fx);
        // Table names are taken before the search so the DROP keyword can be shown to have changed
        // nothing.
        const QStringList before = tables();
        TestDialogs dlg;
        if (found.isEmpty()) dlg.expect(NothingCatalog);
        search({keyword, "R", "", "", "", true, all});
        QCOMPARE(dlg.pending(), 0);
        QCOMPARE(hitSerials(), found);
        QCOMPARE(tables(), before);
        // The archive's four documents are still there.
        QCOMPARE(sqlCount("TabMain"), 4);
        QCOMPARE(errorTags(), QStringList());
    }

    // A backslash in the keyword is an ordinary letter on both engines (the server would take it
    // as its escape): "A\B" finds "A\B" only, never "AB" or "XABY"; a keyword ending in one is no
    // broken pattern.
    void backslashIsALetter_data() {
        // The C++ literals halve each backslash pair: "A\\B" is the three characters A, backslash,
        // B.
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("inside") << "A\\B" << QStringList{"S1"};
        QTest::newRow("at the end") << "A\\" << QStringList{"S1"};
        // Two backslashes in a row match nothing, since S1 holds only one.
        QTest::newRow("two") << "A\\\\B" << QStringList{};
        // A backslash then % still matches S1: the backslash is a letter and % covers the "B".
        QTest::newRow("with a wildcard") << "A\\%" << QStringList{"S1"};
    }
    void backslashIsALetter() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, found);
        Fixture fx;
        archive(fx);
        // Positions 2 and 3 give S1 and S2 tree keys that differ from B5's, which sits under C02
        // at position 1; S2's plain "AB" must never match.
        document({"S1", "C02", "A\\B", "slash", "Z-1", "M_10-00-00", "2008-01-10", "2007-05-01", Me}, 2);
        document({"S2", "C02", "AB", "plain", "Z-2", "M_10-00-00", "2008-01-10", "2007-05-01", Me}, 3);
        TestDialogs dlg;
        if (found.isEmpty()) dlg.expect(NothingCatalog);
        search({keyword, "", "", "", "", true, true});
        QCOMPARE(dlg.pending(), 0);
        QCOMPARE(hitSerials(), found);
        QCOMPARE(errorTags(), QStringList());
    }

    // A category key that is no category's (wildcards in it) matches only itself.
    void categoryKeyIsEscaped() {
        Fixture fx;
        archive(fx);
        TestDialogs dlg;
        FrmSearch& w = open();
        w.OptAll->click();
        w.CmbType->setText("X\\");
        // With _ as a wildcard this key would cover C01 and C02, so finding nothing shows it is
        // matched literally.
        w.SearchNodeKey = "C0_";
        // Chooses the search case without the button, so SetSearchCatalog runs on the key set
        // above.
        ModHeader::SearchCase = 2;
        dlg.expect(NothingCatalog);
        ModSearch::SetSearchCatalog();
        QCOMPARE(hits(), QStringList());
        // A lone % would match every key if it were a wildcard.
        w.SearchNodeKey = "%";
        dlg.expect(NothingCatalog);
        ModSearch::SetSearchCatalog();
        QCOMPARE(hits(), QStringList());
        QCOMPARE(dlg.pending(), 0);
    }

    // The hits in the catalogue tree: text order, own and others' pictures, the panel, the look,
    // and a hit that loads its document when selected.
    void results_data() {
        // The catalogue-date kind writes the count to the panel, while the document-date kind
        // leaves the panel as it was.
        QTest::addColumn<bool>("catalog");
        QTest::addColumn<QString>("panel");
        QTest::newRow("catalog date") << true << "Total Searched Document : 3";
        QTest::newRow("document date") << false << "(as before)";
    }
    void results() {
        QFETCH(bool, catalog);
        QFETCH(QString, panel);
        Fixture fx;
        archive(fx);
        TestDialogs dlg;
        open();
        FrmMainData& main = Form<FrmMainData>();
        // A marker text shows whether the search rewrote the panel.
        main.Bar->Panels(2).setText("(as before)");
        search({"", "C01", "", "", "", catalog, true});

        // The hits hang under a root node keyed "S" that has no parent.
        QvNode root = main.TreeView->Node("S");
        QVERIFY(root);
        QCOMPARE(root.Text(), QString("  SEARCHED DOCUMENT"));
        QCOMPARE(root.Image(), int(ModTV::ImgSearchRoot));
        QVERIFY(!root.Parent());
        // The number after each serial is the node's image; Me's documents and Other's get
        // different pictures.
        QCOMPARE(hits(), QStringList({"A1:2", "R10:4", "R2:2"}));
        // A hit's key is "S" followed by its serial.
        QCOMPARE(root.Child(2).Key(), QString("SR10"));
        QVERIFY(root.Expanded());
        QCOMPARE(ModHeader::SearchCount, 3);
        QCOMPARE(ModHeader::SearchRowUserInsert, QString());
        QCOMPARE(main.Bar->Panels(2).Text(), panel);
        QVERIFY(searchLook());
        // The search leaves the catalogue window's list empty.
        QCOMPARE(main.List1->ListCount(), 0);

        // Selecting a hit loads that document, and from then on the panel shows the count for both
        // kinds of search.
        main.TreeView_NodeClick(root.Child(2));
        QCOMPARE(main.TxtTitle->text(), QString("Tender"));
        QCOMPARE(main.LblHeader->text(), QString("R10"));
        QCOMPARE(main.Bar->Panels(2).Text(), QString("Total Searched Document : 3"));
    }

    // Nothing found: the message first, then the panel; no node, no count, the look unchanged.
    void nothingFound_data() {
        QTest::addColumn<bool>("catalog");
        QTest::newRow("catalog date") << true;
        QTest::newRow("document date") << false;
    }
    // The count is preset to 5 and the panel marked, so a reset and a rewrite both show.
    void nothingFound() {
        QFETCH(bool, catalog);
        Fixture fx;
        archive(fx);
        TestDialogs dlg;
        FrmMainData& main = Form<FrmMainData>();
        // NormalMode() puts the header in its ordinary look, which a search that finds nothing
        // must keep.
        main.NormalMode();
        main.Bar->Panels(2).setText("(as before)");
        ModHeader::SearchCount = 5;
        dlg.expect(catalog ? NothingCatalog : NothingDocument);
        search({"nothing like it", "", "", "", "", catalog, true});
        QCOMPARE(dlg.pending(), 0);
        // The message is informational and carries the program's title.
        QCOMPARE(dlg.shown[0].style, Dlg::vbInformation);
        QCOMPARE(dlg.shown[0].title, QString("Quorvane"));
        QCOMPARE(main.Bar->Panels(2).Text(), QString("Data Does Not Exist in the Database"));
        QCOMPARE(ModHeader::SearchCount, 0);
        QVERIFY(!main.TreeView->Node("S"));
        QVERIFY(!searchLook());
    }

    // A query that fails adds nothing, counts nothing, tells the user and is logged; a case
    // number that is no search's runs nothing and is logged.
    void failures_data() {
        // Each row runs one of the four search procedures and names the tag its error log row must
        // carry.
        QTest::addColumn<int>("procedure");
        QTest::addColumn<QString>("tag");
        QTest::newRow("SetSearchKeratan") << 0 << "ModSearch: SetSearchKeratan";
        QTest::newRow("SetSearchKeratan_Owned") << 1 << "ModSearch: SetSearchKeratan_Owned";
        QTest::newRow("SetSearchCatalog") << 2 << "ModSearch: SetSearchCatalog";
        QTest::newRow("SetSearchCatalog_Owned") << 3 << "ModSearch: SetSearchCatalog_Owned";
    }
    void failures() {
        QFETCH(int, procedure);
        QFETCH(QString, tag);
        // Indexed by the row's procedure number, in the same order as the data rows.
        const std::function<void()> run[] = {ModSearch::SetSearchKeratan, ModSearch::SetSearchKeratan_Owned,
                                             ModSearch::SetSearchCatalog, ModSearch::SetSearchCatalog_Owned};
        Fixture fx;
        archive(fx);
        TestDialogs dlg;
        FrmMainData& main = Form<FrmMainData>();
        open();
        main.Bar->Panels(2).setText("(as before)");

        ModHeader::SearchCase = 2;
        ModHeader::SearchCount = 5;
        // The injected fault makes the hits query fail with code 7.
        Db::InjectFault({0, "SELECT SerialNo, UserInsert FROM TabMain", 7, "disk I/O error"});
        dlg.expect("Search Failed !");
        run[procedure]();
        QVERIFY(Db::FaultFired());
        QCOMPARE(dlg.pending(), 0);
        QCOMPARE(ModHeader::SearchCount, 0);
        QVERIFY(!main.TreeView->Node("S"));
        // A failed query leaves the panel untouched.
        QCOMPARE(main.Bar->Panels(2).Text(), QString("(as before)"));
        QCOMPARE(errorTags(), QStringList{tag});
        // The error log keeps the code the failing query gave.
        QCOMPARE(sqlValue("SELECT ErrNo FROM TabErrLog").toInt(), 7);

        // Case numbers that belong to no search reset the count to 0 and add no node; each one
        // logs one more row with the same tag, which makes five in all below.
        for (int unknown : {0, 4, 17, 25}) {
            ModHeader::SearchCase = unknown;
            ModHeader::SearchCount = 5;
            run[procedure]();
            QCOMPARE(ModHeader::SearchCount, 0);
            QVERIFY(!main.TreeView->Node("S"));
        }
        QCOMPARE(errorTags(), QStringList({tag, tag, tag, tag, tag}));
        // Removes the injected fault before the next test.
        Db::ClearFault();
    }

    // A hit whose node cannot be added ends the search: no node stays, nothing is counted.
    void nodeFailure() {
        Fixture fx;
        archive(fx);
        TestDialogs dlg;
        open();
        FrmMainData& main = Form<FrmMainData>();
        // A category keyed like a hit's node: the hit's key is not unique.
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('SR10', 'ODD', 0, 'X')");
        // The tree is rebuilt so the odd row really is a node before the search.
        main.TreeView->Nodes.Clear();
        ModTV::FormTree();
        QVERIFY(main.TreeView->Node("SR10"));
        // Every owner's documents are searched, so R10, owned by Other, is among the hits.
        open().OptAll->click();
        ModHeader::SearchCase = 2;
        dlg.expect("Search Failed !");
        ModSearch::SetSearchCatalog();
        QCOMPARE(dlg.pending(), 0);
        // The root made for the hits is gone again after the failure.
        QVERIFY(!main.TreeView->Node("S"));
        QCOMPARE(ModHeader::SearchCount, 0);
        QCOMPARE(errorTags(), QStringList{"ModSearch: SetSearchCatalog"});
    }

    // The date intervals and the category prefix are answered from indexes, also in an archive
    // made before the date indexes existed, once start-up has added them.
    void indexes() {
        Fixture fx;
        archive(fx);
        // Both date indexes are dropped to recreate an archive made before they existed.
        sql("DROP INDEX TabMain_DateInsert");
        sql("DROP INDEX TabMain_MaterialDate");
        {
            Db::Session s;
            // EnsureIndexes recreates what is missing and must succeed when run again on the same
            // session.
            QVERIFY(Schema::EnsureIndexes(s));
            QVERIFY(Schema::EnsureIndexes(s));   // a second start changes nothing
        }
        SQLITE_ONLY("its query planner");
        ModSearch::DocumentSearch in;
        in.searchCase = 11;
        in.categoryText = Opened;
        in.start = "6/1/2007";
        in.end = "6/30/2007";
        // Catalogue dates should be answered from TabMain_MaterialDate, and the document dates
        // below from TabMain_DateInsert.
        in.catalogDate = true;
        auto st = ModSearch::DocumentStatement(in);
        QVERIFY(st);
        QVERIFY2(plan(*st).contains("USING INDEX TabMain_MaterialDate"), qPrintable(plan(*st)));
        in.catalogDate = false;
        st = ModSearch::DocumentStatement(in);
        QVERIFY2(plan(*st).contains("USING INDEX TabMain_DateInsert"), qPrintable(plan(*st)));
        // Case 2 with key C01 should use TabMain_CatId; the category text ends in a backslash so
        // the statement must not be broken by it.
        in.searchCase = 2;
        in.categoryText = "Letters\\";
        in.categoryKey = "C01";
        st = ModSearch::DocumentStatement(in);
        QVERIFY2(plan(*st).contains("USING INDEX TabMain_CatId"), qPrintable(plan(*st)));
        // The statement holds no value.
        QVERIFY(!st->sql.contains("C01"));
    }
};

// Creates the application that the forms need and runs every private slot as a test.
QTEST_MAIN(ModSearchTest)
#include "ModSearch_test.moc"
