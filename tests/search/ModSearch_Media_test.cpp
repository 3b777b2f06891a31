#include <algorithm>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "Fixture.h"
#include "MediaArchive.h"
#include "Records.h"
#include "TestDialogs.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLoad.h"
#include "core/ModGUID.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Shell.h"
#include "search/ModSearch.h"

using namespace MediaArchive;

namespace {

const QString NoMatch = "No Matching Queries!";
const QString Failed = "Media Search Failed ! Please Try Again !";
constexpr quint32 SearchLook = 0xE0E0E0;   // the header's back colour in the search look

void login(const QString& level, const QString& sysId) {
    ModHeader::UserLevel = level;
    ModHeader::UserSysId = sysId;
}

// Runs a search as its callers do: the working folder emptied, the state set.
void search(int searchCase, const QString& code, const QString& keyword, bool owned) {
    ModGUID::ClearFolder(ModHeader::TempDir.chopped(1));
    ModHeader::SearchCase = searchCase;
    ModHeader::MediaTypeCode = code;
    ModHeader::MediaKeyword = keyword;
    if (owned)
        ModSearch::SetSearchMedia_Owned(code);
    else
        ModSearch::SetSearchMedia(code);
}

int count(const QString& table) { return sqlCount(table); }

}  // namespace

class ModSearchMediaTest : public QObject {
    Q_OBJECT
private slots:
    // Own against all, one type, the keyword in each of the four columns in any case, serial
    // order then 9 before 10. Run as an administrator, so only the query decides.
    void queries_data() {
        QTest::addColumn<int>("searchCase");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<QString>("expected");
        const QString all = "A-PRIV/9,A-PRIV/10,B-PUB/1,B-PUB/2,B-PUB/3,C-PRIV/1,C-PRIV/2";
        QTest::newRow("all media, all users") << 1 << "00" << "" << false << all;
        QTest::newRow("all media, own") << 1 << "00" << "" << true << "A-PRIV/9,A-PRIV/10,C-PRIV/2";
        QTest::newRow("video, all users: the sent copy too") << 5 << "02" << "" << false << "A-PRIV/10,B-PUB/3";
        QTest::newRow("video, own: never the sent copy") << 5 << "02" << "" << true << "A-PRIV/10";
        QTest::newRow("others") << 13 << "06" << "" << false << "C-PRIV/2";
        QTest::newRow("html") << 11 << "05" << "" << false << "C-PRIV/1";
        QTest::newRow("title, lower case") << 2 << "00" << "harbour" << false << "A-PRIV/9";
        QTest::newRow("description, upper case") << 2 << "00" << "MEETING" << false << "B-PUB/1";
        QTest::newRow("description, mixed case") << 2 << "00" << "mEeTiNg" << false << "B-PUB/1";
        QTest::newRow("note") << 2 << "00" << "BUDGET" << false << "B-PUB/2";
        QTest::newRow("file name") << 2 << "00" << "C2.B" << false << "C-PRIV/2";
        QTest::newRow("keyword within a type") << 4 << "01" << "view" << false << "A-PRIV/9";
        QTest::newRow("keyword, other type") << 6 << "02" << "view" << false << "";
        QTest::newRow("keyword, own over all types") << 2 << "00" << "clip" << true << "A-PRIV/10";
        QTest::newRow("keyword, all users") << 2 << "00" << "clip" << false << "A-PRIV/10,B-PUB/3";
        QTest::newRow("% is a wildcard") << 2 << "00" << "harb%view" << false << "A-PRIV/9";
        QTest::newRow("_ is a wildcard") << 2 << "00" << "b_.txt" << false << "B-PUB/2";
        QTest::newRow("blanks are a keyword") << 2 << "00" << "   " << false << "";
    }
    void queries() {
        QFETCH(int, searchCase);
        QFETCH(QString, code);
        QFETCH(QString, keyword);
        QFETCH(bool, owned);
        QFETCH(QString, expected);
        Fixture fx;
        fill(fx);
        login("1", Me);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        for (int run = 1; run <= 2; ++run) {
            if (expected.isEmpty()) dialogs.expect(NoMatch);
            search(searchCase, code, keyword, owned);
            QCOMPARE(hits(), expected);
            const int n = expected.isEmpty() ? 0 : int(expected.count(',')) + 1;
            QCOMPARE(ModHeader::SearchCount, n);
            QCOMPARE(ModHeader::MediaRecCount, n);
            QCOMPARE(f.Label3->text(), n ? QString::number(n) : QString());
            QCOMPARE(f.Bar->Panels(2).Text(), n ? "Total Searched Media : " + QString::number(n) : "No Matching Queries");
        }
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY(errorTags().isEmpty());
    }

    // Every field of a hit, and what the load shows on the way: the please-wait window, the
    // emptied hidden lists, the bar one hit ahead (3 hits: 67 after the first, then 100), the
    // search look.
    void hitFieldsAndProgress() {
        Fixture fx;
        fill(fx);
        login("1", Other);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        f.NormalMode();
        f.List1->AddItem("OLD");
        f.List2->AddItem("C01");
        FrmLoad::shownTexts.clear();
        QSignalSpy bar(f.ProgBar, &QProgressBar::valueChanged);
        search(1, "00", "", true);
        QCOMPARE(hits(), QString("B-PUB/1,B-PUB/2,C-PRIV/1"));
        QList<int> values;
        for (const auto& v : bar) values << v.at(0).toInt();
        values.removeAll(0);
        // Painted at most every few tens of milliseconds: some of the hits' values, always the last.
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        for (int v : values) QVERIFY2(QList<int>({67, 100}).contains(v), qPrintable(QString::number(v)));
        QVERIFY(!f.ProgBar->isHidden());
        QCOMPARE(FrmLoad::shownTexts, QStringList{"Data Retrieval. Please Wait...."});
        QCOMPARE(f.List1->ListCount(), 0);
        QCOMPARE(f.List2->ListCount(), 0);
        QCOMPARE(Colors::BackColor(f.LblHeader), SearchLook);
        const ThumRec& r = ModHeader::ThumArr[2];
        QCOMPARE(r.tIndex, QString("2"));
        QCOMPARE(r.FileWithExt, QString("b2.txt"));
        QCOMPARE(r.DispName, QString("b2.txt"));
        QCOMPARE(r.SerialNo, QString("B-PUB"));
        QVERIFY(!r.Folder);
        QCOMPARE(r.MediaiD, QString("04"));
        QCOMPARE(r.Note, QString("budget"));
        QVERIFY(!r.COPY);
        QVERIFY(ModHeader::ThumArr[1].Folder);
        QCOMPARE(ModHeader::ThumArr[1].tDesc, QString("minutes of MEETING"));
    }

    // Only the media of documents the user may view, in both procedures, and only their
    // database-stored bytes in the working folder.
    void rights_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("administrator, all") << "1" << Third << false
                                            << "A-PRIV/9,A-PRIV/10,B-PUB/1,B-PUB/2,B-PUB/3,C-PRIV/1,C-PRIV/2"
                                            << QStringList{"a10 (2).avi", "a10.avi", "b2.txt", "c1.html"};
        QTest::newRow("administrator, own") << "1" << Me << true << "A-PRIV/9,A-PRIV/10,C-PRIV/2"
                                            << QStringList{"a10.avi"};
        QTest::newRow("owner, all") << "3" << Me << false << "A-PRIV/9,A-PRIV/10,B-PUB/1,B-PUB/2,B-PUB/3"
                                    << QStringList{"a10 (2).avi", "a10.avi", "b2.txt"};
        QTest::newRow("owner, own: not what they put in a private document of another")
            << "3" << Me << true << "A-PRIV/9,A-PRIV/10" << QStringList{"a10.avi"};
        QTest::newRow("moderator, all") << "2" << Other << false << "B-PUB/1,B-PUB/2,B-PUB/3,C-PRIV/1,C-PRIV/2"
                                        << QStringList{"a10.avi", "b2.txt", "c1.html"};
        QTest::newRow("another end user, all: public only") << "3" << Third << false << "B-PUB/1,B-PUB/2,B-PUB/3"
                                                            << QStringList{"a10.avi", "b2.txt"};
        QTest::newRow("another end user, own: nothing") << "3" << Third << true << "" << QStringList{};
        QTest::newRow("an unknown level") << "9" << Third << false << "B-PUB/1,B-PUB/2,B-PUB/3"
                                          << QStringList{"a10.avi", "b2.txt"};
    }
    void rights() {
        QFETCH(QString, level);
        QFETCH(QString, user);
        QFETCH(bool, owned);
        QFETCH(QString, expected);
        QFETCH(QStringList, files);
        Fixture fx;
        fill(fx);
        login(level, user);
        TestDialogs dialogs;
        if (expected.isEmpty()) dialogs.expect(NoMatch);
        search(1, "00", "", owned);
        QCOMPARE(hits(), expected);
        QCOMPARE(workingFiles(), files);
        // Where the sent copy is a hit without its original, it keeps its own name and bytes.
        for (size_t k = 1; k < ModHeader::ThumArr.size(); ++k) {
            const ThumRec& r = ModHeader::ThumArr[k];
            if (r.Folder) continue;
            const QByteArray want = r.COPY ? CopyBytes
                                  : r.SerialNo == "A-PRIV" ? A10Bytes
                                  : r.FileWithExt == "b2.txt" ? B2Bytes : C1Bytes;
            QCOMPARE(readFile(ModHeader::TempDir + r.DispName), want);
        }
        QVERIFY(errorTags().isEmpty());
    }

    // Values that would end the statement's text are only text: no failure, no hit beyond media
    // holding that text, every table intact, never another user's media in an owned search.
    void hostileValues_data() {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("quote") << "'";
        QTest::newRow("always true") << "' OR '1'='1";
        QTest::newRow("drop table") << "'; DROP TABLE TabSerialNo; --";
        QTest::newRow("backslash") << "\\";
    }
    void hostileValues() {
        QFETCH(QString, keyword);
        Fixture fx;
        fill(fx);
        addMedia({"B-PUB", "4", "h.txt", true, "04", "says " + keyword + " here", "", "", {}, Other});
        const int media = count("TabSerialNo"), docs = count("TabMain"), users = count("TabLogin");
        TestDialogs dialogs;
        login("1", Other);
        search(2, "00", keyword, false);
        QCOMPARE(hits(), QString("B-PUB/4"));
        search(10, "04", keyword, true);
        QCOMPARE(hits(), QString("B-PUB/4"));
        // Another user's own search finds nothing of it.
        login("1", Me);
        dialogs.expect(NoMatch);
        search(2, "00", keyword, true);
        QCOMPARE(hits(), QString());
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(count("TabSerialNo"), media);
        QCOMPARE(count("TabMain"), docs);
        QCOMPARE(count("TabLogin"), users);
        QVERIFY(errorTags().isEmpty());
    }

    // A database-stored hit's file is the original (never the sealed bytes), mode 0600; file
    // hits are not copied; two hits of one stored name each open their own bytes.
    void extraction() {
        Fixture fx;
        fill(fx);
        login("1", Me);
        TestDialogs dialogs;
        QStringList opened;
        Shell::setHandler([&](const QString& path) {
            opened << path;
            return true;
        });
        search(5, "02", "", false);
        QCOMPARE(hits(), QString("A-PRIV/10,B-PUB/3"));
        QCOMPARE(ModHeader::ThumArr[1].DispName, QString("a10.avi"));
        QCOMPARE(ModHeader::ThumArr[2].DispName, QString("a10 (2).avi"));
        QCOMPARE(ModHeader::ThumArr[2].FileWithExt, QString("a10.avi"));
        QCOMPARE(readFile(ModHeader::TempDir + "a10.avi"), A10Bytes);
        QCOMPARE(readFile(ModHeader::TempDir + "a10 (2).avi"), CopyBytes);
        QCOMPARE(int(QFileInfo(ModHeader::TempDir + "a10 (2).avi").permissions() & 0x7077),
                 int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        for (const QString& f : workingFiles()) QVERIFY2(!readFile(ModHeader::TempDir + f).startsWith("QVC1"), qPrintable(f));

        // The strip opens each from its own copy.
        FrmMainData& f = Form<FrmMainData>();
        f.ClearThumCUT();
        f.DisplayThumCUT();
        QCOMPARE(f.lblName[2]->text(), QString("a10.avi"));
        QVERIFY(f.OpenThumMedia(2));
        QVERIFY(f.OpenThumMedia(1));
        QCOMPARE(opened, (QStringList{ModHeader::TempDir + "a10 (2).avi", ModHeader::TempDir + "a10.avi"}));

        // A file-stored hit whose name a database-stored one has: the database one steps aside,
        // so opening the file's working copy never shows the other's bytes.
        addMedia({"A-PRIV", "11", "b1.mp3", false, "03", "", "", "", "stored b1", Me});
        search(7, "03", "", false);
        QCOMPARE(hits(), QString("A-PRIV/11,B-PUB/1"));
        QCOMPARE(ModHeader::ThumArr[1].DispName, QString("b1 (2).mp3"));
        QCOMPARE(workingFiles(), QStringList{"b1 (2).mp3"});
        Shell::setHandler(nullptr);
        QVERIFY(errorTags().isEmpty());
    }

    // A stored name that no file can have is a hit like the others, listed as stored and
    // logged with its reason; it writes nothing anywhere (not even into the working folder), and
    // the hits after it are still loaded.
    void badStoredNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("parent") << "../x" << "Folder Path In The Name";
        QTest::newRow("sub-folder") << "a/b" << "Folder Path In The Name";
        QTest::newRow("dot dot") << ".." << "The Name Of A Folder";
        QTest::newRow("300 bytes") << QString(300, 'x') << "Name Longer Than 255 Bytes";
    }
    void badStoredNames() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        Fixture fx;
        fill(fx);
        login("1", Me);
        TestDialogs dialogs;
        addMedia({"B-PUB", "1", name, false, "04", "HOSTILE", "", "", "hostile bytes", Other});
        const QStringList outside = QDir(fx.home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        search(9, "04", "", false);
        QCOMPARE(hits(), QString("B-PUB/1,B-PUB/2"));
        QCOMPARE(ModHeader::SearchCount, 2);
        QCOMPARE(ModHeader::ThumArr[1].DispName, name);
        QCOMPARE(ModHeader::ThumArr[1].NameFault, "Bad File Name (" + reason + "): " + name);
        QCOMPARE(workingFiles(), QStringList{"b2.txt"});
        QCOMPARE(QDir(ModHeader::TempDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(fx.home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outside);
        QCOMPARE(errorTags(), QStringList{"ModSearch: SetSearchMedia"});
        QCOMPARE(sqlValue("SELECT ErrDesc FROM TabErrLog").toString(), ModHeader::ThumArr[1].NameFault);

        // The only hit: the search found it, and says nothing.
        search(2, "00", "hostile", false);
        QCOMPARE(hits(), QString("B-PUB/1"));
        QCOMPARE(ModHeader::SearchCount, 1);
        QCOMPARE(workingFiles(), QStringList());
        QCOMPARE(QDir(fx.home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outside);
        QCOMPARE(dialogs.pending(), 0);
    }

    // The please-wait window comes before the statement, whatever the statement then finds.
    void pleaseWaitFirst_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::newRow("hits") << "clip" << false << "";
        QTest::newRow("no hits") << "no such words" << false << NoMatch;
        QTest::newRow("the statement fails") << "clip" << true << Failed;
    }
    void pleaseWaitFirst() {
        QFETCH(QString, keyword);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        Fixture fx;
        fill(fx);
        login("1", Me);
        TestDialogs dialogs;
        if (!message.isEmpty()) dialogs.expect(message);
        if (fails) Db::InjectFault({.containing = "FROM TabSerialNo s"});
        FrmLoad::shownTexts.clear();
        search(2, "00", keyword, false);
        QCOMPARE(FrmLoad::shownTexts, QStringList{"Data Retrieval. Please Wait...."});
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(ModHeader::SearchCount, message.isEmpty() ? 2 : 0);
        Db::ClearFault();
    }

    // A failure of the statement after a search with hits leaves none of them: the user is
    // told, the failure is logged, the strip and the counts are empty.
    void failureLeavesNoOldHits() {
        Fixture fx;
        fill(fx);
        login("1", Me);
        TestDialogs dialogs;
        FrmMainData& f = Form<FrmMainData>();
        search(1, "00", "", false);
        f.ClearThumCUT();
        f.DisplayThumCUT();
        QCOMPARE(ModHeader::MediaCount, 7);

        Db::InjectFault({.containing = "FROM TabSerialNo s"});
        dialogs.expect(Failed);
        search(1, "00", "", true);
        QVERIFY(Db::FaultFired());
        QCOMPARE(ModHeader::ThumArr.size(), size_t(1));
        QCOMPARE(ModHeader::SearchCount, 0);
        QCOMPARE(ModHeader::MediaRecCount, 0);
        QCOMPARE(ModHeader::MediaCount, 0);
        QCOMPARE(f.ThumCells(), 1);
        QVERIFY(f.Media[1]->isHidden());
        QCOMPARE(f.Label3->text(), QString());
        QCOMPARE(f.Bar->Panels(2).Text(), QString("Total Searched Media : 0"));
        QCOMPARE(errorTags(), QStringList{"ModSearch: SetSearchMedia_Owned"});

        // A re-run with no media search to run (the state never set) finds nothing quietly.
        ModHeader::SearchCase = 0;
        ModSearch::SetSearchMedia("00");
        QCOMPARE(ModHeader::SearchCount, 0);
        QCOMPARE(errorTags().size(), 2);
    }

    // No plan reads the table to find the hits: the owner and type search the index, a keyword
    // scans it, and only the hits are read from the table by their rowid.
    void plans_data() {
        QTest::addColumn<int>("searchCase");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("indexSearch");
        for (const QString level : {"1", "3"}) {
            for (bool owned : {false, true}) {
                const QString who = QString(level == "1" ? "admin" : "user") + (owned ? ", own" : ", all");
                QTest::addRow("%s: all media", qPrintable(who)) << 1 << "00" << owned << level << owned;
                QTest::addRow("%s: one type", qPrintable(who)) << 3 << "01" << owned << level << owned;
                QTest::addRow("%s: keyword", qPrintable(who)) << 2 << "00" << owned << level << owned;
                QTest::addRow("%s: keyword and type", qPrintable(who)) << 4 << "01" << owned << level << owned;
            }
        }
    }
    void plans() {
        QFETCH(int, searchCase);
        QFETCH(QString, code);
        QFETCH(bool, owned);
        QFETCH(QString, level);
        QFETCH(bool, indexSearch);
        Fixture fx;
        SQLITE_ONLY("its query planner");
        fill(fx);
        login(level, Me);
        ModHeader::SearchCase = searchCase;
        ModHeader::MediaKeyword = "x";
        const auto st = ModSearch::MediaSearchStatement(code, owned);
        QVERIFY(st);
        QStringList plan;
        for (const Db::Row& r : sqlRows("EXPLAIN QUERY PLAN " + st->sql, st->params)) plan << r.text("detail");
        const QString text = plan.join('\n');
        for (const QString& line : plan) {
            if (line.startsWith("SCAN ")) QVERIFY2(line.contains("COVERING INDEX"), qPrintable(text));
            if (line.startsWith("SEARCH s ")) QVERIFY2(line.contains("INTEGER PRIMARY KEY"), qPrintable(text));
        }
        QCOMPARE(text.contains("USING COVERING INDEX TabSerialNo_UserInsert (UserInsert=?"), indexSearch);
    }
};

QTEST_MAIN(ModSearchMediaTest)
#include "ModSearch_Media_test.moc"
