/*
 * Drives the catalogue main window FrmMainData through its menus and toolbar against a seeded
 * database. It checks rights by user level, which window or report each command opens, the pressed
 * state of toolbar buttons, switching the thumbnail layout, viewing and deleting the two logs, and
 * the about window. Each test builds a Window: its constructor writes the pictures, seeds two
 * access-log rows, two error-log rows and a three-level category tree with one document, and sets
 * ModHeader's user level and id before loading the form; its destructor unloads every form. The
 * dialog, modal-window and report doubles record what was shown and answer in the user's place,
 * and each test reads those records and counts table rows afterwards.
 */
#include <QDir>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "TestReport.h"
#include "admin/FrmLoginSetup.h"
#include "admin/FrmSource.h"
#include "admin/ModReport.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/frmSplash.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"
#include "platform/system/Twips.h"
#include "search/FrmSearch.h"
#include "search/FrmSearchMedia.h"

namespace {

// The id written as UserInsert on seeded rows and set as ModHeader::UserSysId, so the seeded rows
// and the logged-in user share one id.
const QString Me = "AD05-09-0714-30-15";
// The style each delete-log confirmation must carry: yes/no buttons, the critical icon, and the
// second button (No) as the default.
constexpr int YesNoCriticalNo = Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2;

// Returns a widget's x, y, width and height, each converted from pixels to twips and truncated to
// int, in the order the resizeThumb expectations list them.
QList<int> twips(const QWidget* w) {
    const QRect g = w->geometry();
    return {int(Twips::fromPixels(g.x())), int(Twips::fromPixels(g.y())), int(Twips::fromPixels(g.width())),
            int(Twips::fromPixels(g.height()))};
}

// Inserts one administrator's access-log row on WKS-1 that logs in and out on the same date,
// always logging out at 18:00:00; the name is "NAME " followed by the id.
void logRow(const QString& user, const QString& date, const QString& time) {
    sql("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, LogOutDate, LogOutTime, Wks) "
        "VALUES (?, ?, 'ADMINISTRATOR', ?, ?, ?, '18:00:00', 'WKS-1')",
        {user, "NAME " + user, date, time, date});
}

// Inserts one WKS-2 error-log row; "date" and "time" are quoted as column names. Rows differ only
// in number, date and time, which is what the ordering checks compare.
void errRow(qint64 number, const QString& date, const QString& time) {
    sql("INSERT INTO TabErrLog (\"date\", \"time\", ErrNo, ErrDesc, SubName, Terminal) VALUES (?, ?, ?, 'failed', "
        "'ModCUT: RetDataCut', 'WKS-2')",
        {date, time, number});
}

// Two rows in each log, to see that refusals and "No" leave them.
void seedLogs() {
    logRow("U1", "2007-01-05", "08:00:00");
    // U2 is dated across the year's end from U1, so a report ordered by date rather than by
    // insertion shows the difference.
    logRow("U2", "2006-12-31", "23:59:00");
    errRow(11, "2007-01-05", "08:00:00");
    errRow(12, "2006-12-31", "23:59:00");
}

// Adds one tree row; document sets Rec, which marks the row as a document rather than a category.
void tv(const QString& key, const QString& text, bool document = false) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {key, text, document, Me});
}

// Categories three levels deep and one document in the third.
void seedTree() {
    // Category keys grow by two characters per level: C01, C0102, C010201.
    tv("C01", "Letters");
    tv("C0102", "INCOMING");
    tv("C010201", "urgent");
    sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) "
        "VALUES ('DOC-1', 'TENDER', ?, 1, 'C010201', '00000001')",
        {Me});
    // The document's tree key is its category key followed by its TvIdx: "C010201" + "00000001".
    tv("C01020100000001", "DOC-1", true);
    // One media, so the media summary has a page to show.
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder, MediaiD, COPY, UserInsert) "
        "VALUES ('DOC-1', '1', 'scan.jpg', 1, '01', 0, ?)",
        {Me});
}

// Selects a node as the user's click does.
void pick(FrmMainData& f, const QString& key) {
    // On a missing node QVERIFY2 fails the test with the key as its message; its return leaves
    // only pick, so the caller goes on running.
    QvNode node = f.TreeView->Node(key);
    QVERIFY2(node, qPrintable(key));
    // The node is selected before the click handler runs, as after a real click, so the handler
    // finds it selected.
    node.setSelected(true);
    f.TreeView_NodeClick(node);
}

// fx is declared first, so it is constructed before the doubles and before the constructor body
// seeds through sql. f does not own the form.
struct Window {
    Fixture fx;
    TestDialogs dlg;
    TestModal modal;
    TestReport reports;
    FrmMainData* f = nullptr;
    explicit Window(const QString& level = "1") {
        Pictures::WriteAll(fx.pictureDir);
        seedLogs();
        seedTree();
        // Level and id are set before the form loads, so anything the form reads from them while
        // loading sees these values.
        ModHeader::UserLevel = level;
        ModHeader::UserSysId = Me;
        // The form stays loaded until ~Window unloads it together with every other form.
        f = &Form<FrmMainData>();
    }
    ~Window() { Forms::unloadAll(); }
};

}  // namespace

class MenusTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test row, so a fault injected but never fired cannot carry over into the
    // next row.
    void cleanup() { Db::ClearFault(); }

    // Every command that tests rights, through its menu item and through its toolbar button:
    // refused, it says so and touches nothing; allowed, it opens what it names.
    void gatedCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("allowed");
        // Menu commands and toolbar buttons are listed side by side: "button 4" and "button 5"
        // reach the same windows as MnuUser and MnuSource, and "button 9" the same report as
        // MnuSummary.
        const QStringList commands{"MnuUser", "button 4", "MnuSource", "button 5", "MnuSummary", "button 9",
                                   "MnuView", "MnuErrView", "MnuDelLog", "MnuDelErr"};
        for (const QString& c : commands) {
            for (const char* level : {"1", "2", "3"}) {
                // Only level 1 may use most commands. Source and Summary, through the menu or
                // through buttons 5 and 9, are open to levels 1 and 2. For example, "MnuDelLog,
                // level 2" is refused and "button 9, level 2" is allowed; "button 4" matches
                // neither test, so it is level 1 only.
                bool allowed = QString(level) == "1";
                if (c.contains("Source") || c.contains("Summary") || c == "button 5" || c == "button 9")
                    allowed = QString(level) != "3";
                QTest::newRow(qPrintable(c + ", level " + level)) << c << level << allowed;
            }
        }
    }
    // Every row checks afterwards that neither log lost a row, whether the command was refused,
    // answered No, or showed a report.
    void gatedCommands() {
        QFETCH(QString, command);
        QFETCH(QString, level);
        QFETCH(bool, allowed);
        Window w(level);
        FrmMainData& f = *w.f;
        // The buttons stay enabled for everyone; only the menu items follow the level.
        for (int i : {4, 5, 9}) QVERIFY(f.Tool->Buttons(i).Enabled());

        // At most one of window and report is set; the delete commands set neither.
        QString window;   // the window the command opens when allowed
        QString report;   // the report it shows when allowed
        if (command == "MnuUser" || command == "button 4") window = "FrmLoginSetup";
        if (command == "MnuSource" || command == "button 5") window = "FrmSource";
        if (command == "MnuView") report = "Log_Report";
        if (command == "MnuErrView") report = "Log_Err_Rep";
        if (command == "MnuSummary" || command == "button 9") report = "Rep_Doc_Summary";
        // Expectations are registered before acting. A refusal must show the permission message. A
        // window command makes the modal double wait for that window. A delete is answered No, so
        // it deletes nothing.
        if (!allowed) {
            w.dlg.expect("No Permission Granted !");
        } else if (!window.isEmpty()) {
            w.modal.onShow(window);
        } else if (command == "MnuDelLog") {
            w.dlg.answer(Dlg::vbNo, "Access Log Records Will be Deleted. Proceed.. ?");
        } else if (command == "MnuDelErr") {
            w.dlg.answer(Dlg::vbNo, "Error Log Records Will be Deleted. Proceed.. ?");
        }

        // "button 4".mid(7) gives "4"; the real button widget is clicked, so the toolbar's own
        // dispatch runs.
        if (command.startsWith("button")) {
            f.Tool->Buttons(command.mid(7).toInt()).widget()->click();
        } else {
            // The handler itself, as a user whose item is disabled reaches it through the button.
            const QMap<QString, std::pair<void (FrmMainData::*)(), QAction*>> handlers{
                {"MnuUser", {&FrmMainData::MnuUser_Click, f.MnuUser}},
                {"MnuSource", {&FrmMainData::MnuSource_Click, f.MnuSource}},
                {"MnuSummary", {&FrmMainData::MnuSummary_Click, f.MnuSummary}},
                {"MnuView", {&FrmMainData::MnuView_Click, f.MnuLog}},
                {"MnuDelLog", {&FrmMainData::MnuDelLog_Click, f.MnuLog}},
                {"MnuErrView", {&FrmMainData::MnuErrView_Click, f.MnuErr}},
                {"MnuDelErr", {&FrmMainData::MnuDelErr_Click, f.MnuErr}},
            };
            // MnuView and MnuDelLog share MnuLog, and MnuErrView and MnuDelErr share MnuErr, so
            // each pair is enabled or disabled together.
            const auto [handler, menu] = handlers.value(command);
            QCOMPARE(menu->isEnabled(), allowed);
            (f.*handler)();
        }

        // A refusal shows exactly one information message, titled as every message in this file.
        if (!allowed) {
            QCOMPARE(w.dlg.shown.size(), 1);
            QCOMPARE(w.dlg.shown[0].style, int(Dlg::vbInformation));
            QCOMPARE(w.dlg.shown[0].title, QString("Quorvane"));
        }
        // A refused command opens no window even through an enabled button.
        QCOMPARE(w.modal.shownWindows, allowed && !window.isEmpty() ? QStringList{window} : QStringList{});
        QStringList shownReports;
        for (const auto& s : w.reports.shown) shownReports << s.name;
        QCOMPARE(shownReports, allowed && !report.isEmpty() ? QStringList{report} : QStringList{});
        // The Yes/No confirmation is the first dialog shown.
        if (command.startsWith("MnuDel") && allowed) QCOMPARE(w.dlg.shown[0].style, YesNoCriticalNo);
        QCOMPARE(sqlCount("TabLog"), 2);
        QCOMPARE(sqlCount("TabErrLog"), 2);
    }

    // The eleven buttons: what each runs, the index it leaves in ToolBtnIdx, and the button shown
    // pressed while the window it opened is up.
    void toolbar_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("window");
        // Rows with an empty window open none: separators 3, 8 and 10, Folder Mgmt., Doc. Details,
        // which shows a report, and Resize Thumb.
        QTest::newRow("1 Insert Doc.") << 1 << "FrmNew";
        QTest::newRow("2 Folder Mgmt.") << 2 << "";
        QTest::newRow("3 separator") << 3 << "";
        QTest::newRow("4 System User") << 4 << "FrmLoginSetup";
        QTest::newRow("5 Media Source") << 5 << "FrmSource";
        QTest::newRow("6 Search Doc.") << 6 << "FrmSearch";
        QTest::newRow("7 Search Media") << 7 << "FrmSearchMedia";
        QTest::newRow("8 separator") << 8 << "";
        QTest::newRow("9 Doc. Details") << 9 << "";
        QTest::newRow("10 separator") << 10 << "";
        QTest::newRow("11 Resize Thumb") << 11 << "";
    }
    // Each button must record its index in ToolBtnIdx, look pressed only while the window or
    // report it opened is up, and leave TabMain and the dialogs untouched.
    void toolbar() {
        QFETCH(int, index);
        QFETCH(QString, window);
        Window w;
        FrmMainData& f = *w.f;
        pick(f, "C010201");
        QVERIFY(f.Tool->Buttons(1).Enabled());
        // -1 stays only if the window or report was never seen.
        int valueWhileShown = -1, indexWhileShown = -1;
        if (!window.isEmpty())
            w.modal.onShow(window, [&](QvForm& shown) {
                valueWhileShown = f.Tool->Buttons(index).Value();
                indexWhileShown = ModHeader::ToolBtnIdx;
                shown.UnloadMe();
            });
        int valueInReport = -1;
        // Runs while a report is shown, which here is the Doc. Details report from button 9.
        w.reports.whileShown = [&](Report::DataReport&) { valueInReport = f.Tool->Buttons(index).Value(); };

        // The handler is called directly; once it returns, the button must be released (Value 0).
        f.Tool_ButtonClick(index);

        QCOMPARE(ModHeader::ToolBtnIdx, index);
        QCOMPARE(f.Tool->Buttons(index).Value(), 0);
        QCOMPARE(w.modal.shownWindows, window.isEmpty() ? QStringList{} : QStringList{window});
        if (!window.isEmpty()) {
            QCOMPARE(valueWhileShown, 1);
            QCOMPARE(indexWhileShown, index);
        }
        if (!w.reports.shown.isEmpty()) QCOMPARE(valueInReport, 1);
        // Only button 11 switches the thumbnails from the normal layout to the enlarged one, which
        // hides Image1.
        QCOMPARE(ModHeader::ThumNormalLayout, index != 11);
        QCOMPARE(f.Image1->isHidden(), index == 11);
        QCOMPARE(w.dlg.shown.size(), 0);
        QCOMPARE(sqlCount("TabMain"), 1);
    }

    // "Insert Doc." opens the entry window for the selected category only.
    void insertDocNeedsACategory_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("otherKey");   // CurNodeKey left by another window, if any
        QTest::addColumn<bool>("opens");
        // Only the first row opens the entry window. The last row shows that the handler goes by
        // ModHeader::CurNodeKey as well as by the selected node.
        QTest::newRow("level-3 category") << "C010201" << "" << true;
        QTest::newRow("root") << "R" << "" << false;
        QTest::newRow("document") << "C01020100000001" << "" << false;
        QTest::newRow("search root") << "S" << "" << false;
        QTest::newRow("search hit") << "SDOC-1" << "" << false;
        QTest::newRow("category, but another key current") << "C010201" << "C01020100000001" << false;
    }
    void insertDocNeedsACategory() {
        QFETCH(QString, node);
        QFETCH(QString, otherKey);
        QFETCH(bool, opens);
        Window w;
        FrmMainData& f = *w.f;
        // The search branch is not part of the seeded tree; it is added under the root with key S
        // and one hit, SDOC-1.
        if (node.startsWith("S")) {
            QVERIFY(f.TreeView->Nodes.Add("", "S", "  SEARCHED DOCUMENT", 3));
            QVERIFY(f.TreeView->Nodes.Add("S", "SDOC-1", "DOC-1", 2));
        }
        pick(f, node);
        // Set after pick, so it replaces whatever key the click left.
        if (!otherKey.isEmpty()) ModHeader::CurNodeKey = otherKey;
        // Whatever state the button was left in, the handler decides.
        f.Tool->Buttons(1).setEnabled(true);
        if (opens) {
            // The entry window gets the category path from the three node texts, each followed by
            // a backslash. AddDocMode is on and button 1 is pressed only while the window is up.
            w.modal.onShow<FrmNew>([&](FrmNew& e) {
                QCOMPARE(e.CmbType->text(), QString("Letters\\INCOMING\\urgent\\"));
                QVERIFY(ModHeader::AddDocMode);
                QCOMPARE(f.Tool->Buttons(1).Value(), 1);
                e.UnloadMe();
            });
        }
        f.Tool->Buttons(1).widget()->click();
        QCOMPARE(w.modal.shownWindows.size(), opens ? 1 : 0);
        // ToolBtnIdx is set to 1 even when nothing opens.
        QCOMPARE(ModHeader::ToolBtnIdx, 1);
        QVERIFY(!ModHeader::AddDocMode);
        QCOMPARE(w.dlg.shown.size(), 0);
    }

    // "Resize Thumb" with eight media: the two layouts, the bar on in one and off in the other,
    // back where it was after two presses, and kept when another document is shown.
    void resizeThumb() {
        Window w;
        FrmMainData& f = *w.f;
        // After clearing, slot 0 of ThumArr holds a default record, so the eight media fill
        // ThumArr[1] to ThumArr[8], one-based.
        f.ClearThumCUT();
        ModHeader::ThumArr.assign(1, ThumRec());
        for (int k = 1; k <= 8; ++k) {
            ThumRec r;
            r.tIndex = QString::number(k);
            r.FileWithExt = r.DispName = QString("clip%1.avi").arg(k);
            r.SerialNo = "DOC-1";
            r.Folder = true;
            r.MediaiD = "02";
            ModHeader::ThumArr.push_back(r);
        }
        // MediaCount and Label3 match the eight entries just built.
        ModHeader::MediaCount = 8;
        f.DisplayThumCUT();
        f.Label3->setText("8");

        const auto check = [&](bool normal) {
            QCOMPARE(ModHeader::ThumNormalLayout, normal);
            // Exact twips per layout: the scroll bar moves from top 5130 and height 5220 to top
            // 1050 and height 9300, and the picture strip grows the same way.
            QCOMPARE(twips(f.VScr), (normal ? QList<int>{15000, 5130, 285, 5220} : QList<int>{15000, 1050, 285, 9300}));
            QCOMPARE(twips(f.Picture2),
                     (normal ? QList<int>{3510, 5115, 11760, 5250} : QList<int>{3510, 1035, 11775, 9330}));
            QCOMPARE(twips(f.ThumArea), (normal ? QList<int>{-15, -15, 11715, 5250} : QList<int>{-15, -15, 11715, 9330}));
            QCOMPARE(f.VScr->Enabled(), normal);   // four rows of cells fit only the enlarged strip
        };
        // Each press toggles the layout: normal, enlarged, normal, enlarged.
        check(true);
        QToolButton* resize = f.Tool->Buttons(11).widget();
        resize->click();
        check(false);
        resize->click();
        check(true);
        resize->click();
        check(false);
        // Showing a document reloads the strip; the enlarged layout and ToolBtnIdx 11 must both
        // survive it.
        pick(f, "C01020100000001");
        QCOMPARE(f.LblHeader->text(), QString("DOC-1"));
        check(false);
        QCOMPARE(ModHeader::ToolBtnIdx, 11);
    }

    void emptyLog_data() {
        QTest::addColumn<bool>("errorLog");
        QTest::newRow("access log") << false;
        QTest::newRow("error log") << true;
    }
    // With the chosen log emptied, viewing it shows only an information message and no report.
    void emptyLog() {
        QFETCH(bool, errorLog);
        Window w;
        sql(errorLog ? "DELETE FROM TabErrLog" : "DELETE FROM TabLog");
        w.dlg.expect(errorLog ? "Error Log Empty !" : "Systems Log Empty !");
        if (errorLog)
            w.f->MnuErrView->trigger();
        else
            w.f->MnuView->trigger();
        QCOMPARE(w.dlg.shown[0].style, int(Dlg::vbInformation));
        QVERIFY(w.reports.shown.isEmpty());
    }

    // Rows across a month's and a year's end reach the report newest first, each box bound to
    // its column; another workstation can write while the report is up, and its row stays out.
    void accessLogView() {
        Window w;
        // U3 is later on the same day as U1; U4 and U5 cross the year's end and a month's end, so
        // the order depends on date and then time.
        logRow("U3", "2007-01-05", "17:30:00");
        logRow("U4", "2006-12-30", "09:15:00");
        logRow("U5", "2006-11-30", "23:00:00");
        bool written = false;
        w.reports.whileShown = [&](Report::DataReport& r) {
            // A second session inserts a row dated 2008 while the report is up. The report's
            // reader still holds five rows with U3 first, so the late row is not shown.
            Db::Session other;
            written = other.ok() && other.exec("INSERT INTO TabLog (UserId, LogInDate, LogInTime) VALUES (?, ?, ?)",
                                               {"LATE", "2008-01-01", "10:00:00"});
            QCOMPARE(r.Reader->count(), 5);
            QCOMPARE(r.Reader->rows(0, 1).front().text("UserId"), QString("U3"));
        };
        w.f->MnuView->trigger();
        QVERIFY(written);
        // 2 seeded + 3 added + the late row = 6.
        QCOMPARE(sqlCount("TabLog"), 6);
        QCOMPARE(w.reports.shown.size(), 1);
        const TestReport::Shown& s = w.reports.shown[0];
        QCOMPARE(s.name, QString("Log_Report"));
        const QMap<QString, QString> fields{{"txtUserId", "UserId"},         {"txtName", "Name"},
                                            {"txtUserType", "UserType"},     {"txtLogInDate", "LogInDate"},
                                            {"txtLogInTime", "LogInTime"},   {"txtLogOutDate", "LogOutDate"},
                                            {"txtLogOutTime", "LogOutTime"}, {"txtWks", "Wks"}};
        // Each text box on the report is bound to the column of the same name.
        QCOMPARE(s.fields, fields);
        QStringList order;
        for (const Db::Row& r : s.rows) order << r.text("UserId") + " " + r.text("LogInDate") + " " + r.text("LogInTime");
        QCOMPARE(order, (QStringList{"U3 2007-01-05 17:30:00", "U1 2007-01-05 08:00:00", "U2 2006-12-31 23:59:00",
                                     "U4 2006-12-30 09:15:00", "U5 2006-11-30 23:00:00"}));
        // Every bound column is present in the rows the report received.
        for (const QString& column : fields) QVERIFY2(s.rows.front().has(column), qPrintable(column));
        QCOMPARE(s.rows.front().text("Wks"), QString("WKS-1"));
        // The report lets go of the rows once it is closed.
        QVERIFY(!ModReport::Log_Report().Reader);
    }

    void errorLogView() {
        Window w;
        // Dated between the two seeded errors, so newest first gives 11 (2007-01-05), 13
        // (2007-01-01), 12 (2006-12-31).
        errRow(13, "2007-01-01", "00:00:01");
        w.f->MnuErrView->trigger();
        QCOMPARE(w.reports.shown.size(), 1);
        const TestReport::Shown& s = w.reports.shown[0];
        QCOMPARE(s.name, QString("Log_Err_Rep"));
        const QMap<QString, QString> fields{{"txtDate", "Date"},     {"txtTime", "Time"},
                                            {"txtErrNo", "ErrNo"},   {"txtErrDesc", "ErrDesc"},
                                            {"txtSubName", "SubName"}, {"txtTerminal", "Terminal"}};
        QCOMPARE(s.fields, fields);
        QStringList order;
        for (const Db::Row& r : s.rows) order << r.text("ErrNo");
        QCOMPARE(order, (QStringList{"11", "13", "12"}));
        QCOMPARE(s.rows.front().text("SubName"), QString("ModCUT: RetDataCut"));
        QCOMPARE(s.rows.front().text("Terminal"), QString("WKS-2"));
    }

    void failedLogRead_data() {
        QTest::addColumn<bool>("errorLog");
        QTest::newRow("access log") << false;
        QTest::newRow("error log") << true;
    }
    void failedLogRead() {
        QFETCH(bool, errorLog);
        Window w;
        // Emptying the error log leaves the failure's own row as the only one with ErrNo 5. The
        // error-log case puts one row back so that the empty-log message does not stop the view
        // before its read.
        sql("DELETE FROM TabErrLog");
        if (errorLog) errRow(11, "2007-01-05", "08:00:00");
        // The read of the chosen table fails with error number 5, which becomes the logged ErrNo.
        Db::InjectFault({0, errorLog ? "FROM TabErrLog" : "FROM TabLog", 5, "database is locked"});
        if (errorLog)
            w.f->MnuErrView_Click();
        else
            w.f->MnuView_Click();
        QVERIFY(Db::FaultFired());
        QVERIFY(w.reports.shown.isEmpty());
        // A failed read shows no message; the error row's SubName names the handler and the form.
        QCOMPARE(w.dlg.shown.size(), 0);
        const Db::Rows rows = sqlRows("SELECT ErrNo, SubName FROM TabErrLog WHERE ErrNo = 5");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().text("SubName"), QString(errorLog ? "MnuErrView: FrmMainData" : "MnuView: FrmMainData"));
    }

    void deleteLog_data() {
        QTest::addColumn<bool>("errorLog");
        QTest::addColumn<QString>("way");   // "yes", "no", "fault"
        // Six rows: each log with Yes, No, or Yes followed by a failing DELETE.
        for (bool e : {false, true})
            for (const char* way : {"yes", "no", "fault"})
                QTest::newRow(qPrintable(QString(e ? "error log, " : "access log, ") + way)) << e << QString(way);
    }
    void deleteLog() {
        QFETCH(bool, errorLog);
        QFETCH(QString, way);
        Window w;
        const QString table = errorLog ? "TabErrLog" : "TabLog";
        // "fault" also answers Yes, so the DELETE is attempted.
        w.dlg.answer(way == "no" ? Dlg::vbNo : Dlg::vbYes, errorLog ? "Error Log Records Will be Deleted. Proceed.. ?"
                                                                    : "Access Log Records Will be Deleted. Proceed.. ?");
        if (way == "yes") w.dlg.expect("Procedure Complete !!");
        if (way == "fault") {
            Db::InjectFault({0, "DELETE FROM " + table, 5, "database is locked"});
            w.dlg.expect("Log Records Not Deleted ! Please try again.");
        }
        if (errorLog)
            w.f->MnuDelErr->trigger();
        else
            w.f->MnuDelLog->trigger();
        QCOMPARE(w.dlg.shown[0].style, YesNoCriticalNo);
        // No shows only the confirmation; Yes and a fault each add a second message.
        QCOMPARE(w.dlg.shown.size(), way == "no" ? 1 : 2);
        if (way == "yes") {
            QCOMPARE(sqlCount(table), 0);
            QCOMPARE(w.dlg.shown[1].style, int(Dlg::vbInformation));
        } else {
            // Both original rows stay (a failure adds its own error row).
            QCOMPARE(sqlValue("SELECT COUNT(*) FROM " + table + " WHERE " +
                              (errorLog ? "ErrNo IN (11, 12)" : "UserId IN ('U1', 'U2')"))
                         .toInt(),
                     2);
        }
        // The other log is untouched. The exception is an access-log fault, whose error row lands
        // in TabErrLog: 2 + 1 = 3.
        QCOMPARE(sqlCount(errorLog ? "TabLog" : "TabErrLog"), way == "fault" && !errorLog ? 3 : 2);
        // The logged SubName names the ModLog routine that failed for each log.
        if (way == "fault")
            QCOMPARE(sqlValue("SELECT SubName FROM TabErrLog WHERE ErrNo = 5").toString(),
                     errorLog ? QString("ModLog: DeleteLogErr") : QString("ModLog: DeleteLog"));
    }

    // The "Catalog By" box answers a click; the three date boxes take none.
    void catalogByBox() {
        Window w;
        FrmMainData& f = *w.f;
        // The form must be shown and exposed for real mouse clicks to reach its boxes.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        w.dlg.expect("This Field Cannot be Edited !");
        QTest::mouseClick(f.TxtUserCatalog, Qt::LeftButton);
        QCOMPARE(w.dlg.shown.size(), 1);
        // Style 0 sets no buttons or icon flags.
        QCOMPARE(w.dlg.shown[0].style, 0);
        QCOMPARE(w.dlg.shown[0].title, QString("Quorvane"));
        // The date boxes are disabled, so clicks on them show nothing.
        for (QLineEdit* box : {f.TxtDate, f.TxtDateCatalog, f.TxtTarikhTerima}) {
            QVERIFY(!box->isEnabled());
            QTest::mouseClick(box, Qt::LeftButton);
        }
        // A right click shows no message; the count stays at the single left-click message.
        QTest::mouseClick(f.TxtUserCatalog, Qt::RightButton);
        QCOMPARE(w.dlg.shown.size(), 1);
    }

    // The about window, shown modally from "Quorvane" under "System", rendered for review.
    void aboutWindow() {
        // Level 3, the lowest level used here, can still reach the about item.
        Window w("3");
        bool seen = false;
        w.modal.onShow<frmSplash>([&](frmSplash& s) {
            seen = true;
            QVERIFY(s.lblVersion->text().contains("Version 2"));
            QVERIFY(s.lblVersion->text().contains("Build 3"));
            QCOMPARE(s.lblPlatform->text(), QString("Windows Platform"));
            QVERIFY(s.windowFlags() & Qt::WindowCloseButtonHint);
            QVERIFY(!(s.windowFlags() & Qt::WindowMinimizeButtonHint));
            s.show();
            const QImage img = s.grab().toImage();
            // The grab is saved under QV_REVIEW_DIR for review.
            QVERIFY(img.save(QString(QV_REVIEW_DIR) + "/frmSplash.png"));
            // The blue panel behind the logo, the logo's white sheet, and the two pictures.
            QCOMPARE(img.pixelColor(4, img.height() - 4), Colors::FromBGR(0xB56D2F));
            // imgLogo's geometry is relative to its parent; moving it by the parent's position
            // puts it in the grabbed image's coordinates.
            const QRect logo = s.imgLogo->geometry().translated(s.imgLogo->parentWidget()->pos());
            QCOMPARE(img.pixelColor(logo.x() + logo.width() * 93 / 150, logo.y() + logo.height() * 71 / 150),
                     QColor(Qt::white));
            for (QLabel* pic : {s.Image1, s.Image2}) {
                const QImage part = img.copy(pic->geometry());
                int coloured = 0;
                // Every third pixel is sampled; more than 200 non-white samples show that the
                // picture was drawn.
                for (int y = 0; y < part.height(); y += 3)
                    for (int x = 0; x < part.width(); x += 3) coloured += part.pixelColor(x, y) != QColor(Qt::white);
                QVERIFY2(coloured > 200, qPrintable(pic->objectName()));
            }
            s.UnloadMe();
        });
        w.f->MnuQV->trigger();
        QVERIFY(seen);
        // UnloadMe inside the callback leaves the splash unloaded after the modal call returns.
        QVERIFY(!IsLoaded<frmSplash>());
    }

    // A toolbar with its button held pressed while a window it opened is up, for review.
    void pressedToolbarRender() {
        Window w;
        FrmMainData& f = *w.f;
        f.resize(1280, 800);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QImage img;
        // The toolbar is grabbed while the search window is up, which is when button 6 is held
        // pressed.
        w.modal.onShow<FrmSearch>([&](FrmSearch& s) {
            img = f.Tool->grab().toImage();
            s.UnloadMe();
        });
        f.Tool->Buttons(6).widget()->click();
        QVERIFY(img.save(QString(QV_REVIEW_DIR) + "/Toolbar_pressed.png"));
        const QRect pressed = f.Tool->Buttons(6).widget()->geometry();
        // Grabbed again after the window has closed, when the button has been released.
        const QImage released = f.Tool->grab().toImage();
        QVERIFY(img.copy(pressed) != released.copy(pressed));
        // Only the pressed button looks different.
        const QRect other = f.Tool->Buttons(7).widget()->geometry();
        // Button 7 must be pixel-identical in the two grabs.
        QCOMPARE(img.copy(other), released.copy(other));
    }
};

// Builds a main() that runs every MenusTest slot as its own test.
QTEST_MAIN(MenusTest)
#include "Menus_test.moc"
