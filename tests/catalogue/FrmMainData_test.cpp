/*
 * Tests for the main catalogue window FrmMainData. Each test builds a fresh Fixture, seeds tables
 * such as TabTV and TabMain through sql(), sets the ModHeader globals a login leaves, and opens
 * the form with Form<FrmMainData>(). The tests check what loading enables at each user level, the
 * designed geometry and colours, what unloading logs and deletes, and when List1's Click handler
 * runs. They also cover the search and normal looks, the command labels' enabled and hover state,
 * and a screenshot taken through the real login path. Geometry is compared in twips so the
 * expected numbers are the design values, not screen pixels.
 */
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Render.h"
#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLogin.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Process.h"
#include "platform/system/Twips.h"

namespace {

// A widget's geometry in twips, as the window was designed.
QList<int> twips(const QWidget* w) {
    // Each of x, y, width and height is converted on its own and truncated to int, giving {left,
    // top, width, height} in twips, the order every expected list below uses.
    const QRect g = w->geometry();
    return {int(Twips::fromPixels(g.x())), int(Twips::fromPixels(g.y())), int(Twips::fromPixels(g.width())),
            int(Twips::fromPixels(g.height()))};
}

// Sets the session globals the form reads on load; UserSysId is always the same id, so only the
// level, level name and display name differ between tests.
void login(const QString& level, const QString& levelName, const QString& name) {
    ModHeader::UserLevel = level;
    ModHeader::UserLevelName = levelName;
    ModHeader::UserName = name;
    ModHeader::UserSysId = "NO01-01-2614";
}

// The five pop-up actions that SrcMode disables and NormalMode enables again, as looks checks.
QList<QAction*> popUpItems(FrmMainData& f) { return {f.MnuDel, f.MnuInfo, f.MnuDrag, f.MnuInstB, f.MnuInstA}; }

// Each command's label and image together (save, add, update, delete, print); EnableCmd and
// DisableCmd must switch all ten.
QList<QWidget*> commands(FrmMainData& f) {
    return {f.LblSave, f.ImgSave, f.LblAddRec, f.ImgAdd, f.LblUpdate, f.ImgUpdate, f.LblHapus, f.ImgDel, f.LblPrint, f.ImgPrint};
}

}  // namespace

class FrmMainDataTest : public QObject {
    Q_OBJECT
private slots:
    // The last two rows show the level is matched exactly: "9" and "1 " with a trailing blank
    // enable neither group, while panel 1 still shows whatever UserLevelName holds, so an empty
    // name gives a panel starting with a colon.
    void formLoadByLevel_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("levelName");
        QTest::addColumn<bool>("admin");       // System User, System Log, Error Log
        QTest::addColumn<bool>("moderator");   // Document Type, Media Summary
        QTest::addColumn<QString>("panel1");
        QTest::newRow("administrator") << "1" << "ADMINISTRATOR" << true << true << "ADMINISTRATOR: NORA BINTI ALI";
        QTest::newRow("moderator") << "2" << "MODERATOR" << false << true << "MODERATOR: NORA BINTI ALI";
        QTest::newRow("end user") << "3" << "END USER" << false << false << "END USER: NORA BINTI ALI";
        QTest::newRow("unknown level") << "9" << "" << false << false << ": NORA BINTI ALI";
        QTest::newRow("level with a blank") << "1 " << "ADMINISTRATOR" << false << false
                                            << "ADMINISTRATOR: NORA BINTI ALI";
    }
    void formLoadByLevel() {
        QFETCH(QString, level);
        QFETCH(QString, levelName);
        QFETCH(bool, admin);
        QFETCH(bool, moderator);
        QFETCH(QString, panel1);
        Fixture fx;
        Pictures::WriteAll(fx.pictureDir);
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'Letters', 0, 'X')");
        // Two TabMain rows give the status bar's "Total Document : 2".
        sql("INSERT INTO TabMain (SerialNo) VALUES ('A1'), ('A2')");
        // The name is given in mixed case; panel 1 is expected to show it upper-cased after the
        // level name.
        login(level, levelName, "Nora binti Ali");
        // A fixed clock makes the date and time panels predictable: 5 Sep 2007 at 09:30 shows as
        // "05 - Sep - 2007" and "09:30".
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(9, 30)));
        // Both flags start opposite to what loading must leave, so the checks near the end prove
        // the load sets AddDocMode off and ThumNormalLayout on.
        ModHeader::AddDocMode = true;
        ModHeader::ThumNormalLayout = false;

        FrmMainData& f = Form<FrmMainData>();

        QCOMPARE(f.MnuUser->isEnabled(), admin);
        QCOMPARE(f.MnuLog->isEnabled(), admin);
        QCOMPARE(f.MnuErr->isEnabled(), admin);
        QCOMPARE(f.MnuSource->isEnabled(), moderator);
        QCOMPARE(f.MnuSummary->isEnabled(), moderator);
        const QList<QAction*> byLevel{f.MnuUser, f.MnuLog, f.MnuErr, f.MnuSource, f.MnuSummary};
        const QList<QAction*> all = f.findChildren<QAction*>(QRegularExpression("^Mnu"));
        // Every action whose name starts with Mnu is counted; adding or removing a menu item
        // changes this expected 30.
        QCOMPARE(all.size(), 30);
        for (QAction* a : all)   // hidden items (Help, the two pop-ups) cannot be picked anyway
            if (!byLevel.contains(a) && a->isVisible()) QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));

        // Toolbar: the buttons stay for everyone (their handlers test the level); "Insert Doc."
        // and the folder entries wait for a node.
        QCOMPARE(f.Tool->ButtonCount(), 11);
        // Button 1, "Insert Doc.", is the only one disabled until a node is picked; every other
        // button is enabled at any level.
        for (int i = 1; i <= 11; ++i) QCOMPARE(f.Tool->Buttons(i).Enabled(), i != 1);
        QCOMPARE(f.Tool->Buttons(2).ButtonMenuCount(), 3);
        // All three menu entries of button 2 also wait for a node.
        for (int j = 1; j <= 3; ++j) QVERIFY(!f.Tool->Buttons(2).ButtonMenus(j).Enabled());

        QCOMPARE(f.Bar->PanelCount(), 4);
        QCOMPARE(f.Bar->Panels(1).Text(), panel1);
        QCOMPARE(f.Bar->Panels(2).Text(), QString("Total Document : 2"));
        QCOMPARE(f.Bar->Panels(3).Text(), QString("05 - Sep - 2007"));
        QCOMPARE(f.Bar->Panels(4).Text(), QString("09:30"));

        QVERIFY(!ModHeader::AddDocMode);
        QVERIFY(ModHeader::ThumNormalLayout);
        QCOMPARE(twips(f.Picture2), QList<int>({3510, 5115, 11760, 5250}));
        QCOMPARE(twips(f.ThumArea), QList<int>({-15, -15, 11715, 5250}));
        QCOMPARE(twips(f.VScr), QList<int>({15000, 5130, 285, 5220}));
        QVERIFY(!f.Image1->isHidden());
        QCOMPARE(f.TreeView->Nodes.Count(), 2);
        // No node is selected after load, so every command label stays disabled and the header and
        // Label3 stay blank.
        QVERIFY(!f.TreeView->SelectedItem());
        for (QWidget* w : commands(f)) QVERIFY(!w->isEnabled());
        QVERIFY(f.LblHeader->text().isEmpty() && f.Label3->text().isEmpty());
    }

    void designValues() {
        Fixture fx;
        FrmMainData& f = Form<FrmMainData>();
        QCOMPARE(f.windowTitle(), QString("Quorvane - Cartolex V2.3"));
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        QCOMPARE(twips(f.TreeView), QList<int>({60, 1050, 3390, 9300}));
        QCOMPARE(twips(f.FrameSTB), QList<int>({3510, 1050, 9420, 4005}));
        QCOMPARE(twips(f.LstType), QList<int>({1740, 2070, 7590, 330}));
        QCOMPARE(twips(f.Frame1), QList<int>({12975, 2895, 2295, 2160}));
        QCOMPARE(twips(f.LblHeader), QList<int>({3930, 630, 9000, 345}));
        // Colours are BGR integers, as FromBGR(255) giving red shows: 0xD98E4A is red 0x4A, green
        // 0x8E, blue 0xD9, the blue rendersAfterLogin reads back from the header band.
        QCOMPARE(Colors::BackColor(f.LblHeader), 0xD98E4Au);
        QCOMPARE(Colors::ForeColor(f.LblHeader), 0xFFFFFFu);
        QCOMPARE(Colors::BackColor(f.FrameSTB), 0xF2DDBDu);
        QCOMPARE(Colors::ForeColor(f.TxtSearch), 0xD98E4Au);
        QCOMPARE(Colors::FromBGR(255), QColor(Qt::red));
        QVERIFY(f.LstType->isReadOnly() && f.TxtUserCatalog->isReadOnly());
        for (QWidget* w : {f.TxtTarikhTerima, f.TxtDateCatalog, f.TxtDate}) QVERIFY(!w->isEnabled());
        for (QWidget* w : {static_cast<QWidget*>(f.List1), static_cast<QWidget*>(f.List2),
                           static_cast<QWidget*>(f.LstSourceId), static_cast<QWidget*>(f.FrameList),
                           static_cast<QWidget*>(f.ProgBar)})
            QVERIFY(w->isHidden());
        // Edit, TV and Help are hidden from the menu bar, yet the first two still hold their 7 and
        // 4 actions.
        QVERIFY(!f.Mnuedit->isVisible() && !f.MnuTV->isVisible() && !f.MnuHelp->isVisible());
        QCOMPARE(f.Mnuedit->menu()->actions().size(), 7);
        QCOMPARE(f.MnuTV->menu()->actions().size(), 4);
        // Where the enlarged strip overlaps the form and the panel, it lies above them.
        const QObjectList order = f.Client->children();
        // Later siblings paint above earlier ones, so Picture2 coming after FrameSTB and Frame1
        // lies over them, and VScr coming after Picture2 stays on top of the strip.
        QVERIFY(order.indexOf(f.Picture2) > order.indexOf(f.FrameSTB));
        QVERIFY(order.indexOf(f.Picture2) > order.indexOf(f.Frame1));
        QVERIFY(order.indexOf(f.VScr) > order.indexOf(f.Picture2));

        // Escape does not end the session.
        f.show();
        // Escape goes to the shown window, and the form must stay loaded afterwards.
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(IsLoaded<FrmMainData>());
    }

    // A login is logged on unload only when both a date and a time were recorded; a missing one
    // leaves TabLog empty.
    void unloadLogsOnlyARecordedLogin_data() {
        QTest::addColumn<QString>("loginDate");
        QTest::addColumn<QString>("loginTime");
        QTest::addColumn<int>("rows");
        QTest::newRow("recorded login") << "05-Sep-07" << "09:00:00" << 1;
        QTest::newRow("no login time") << "05-Sep-07" << "" << 0;
        QTest::newRow("no login date") << "" << "09:00:00" << 0;
    }
    void unloadLogsOnlyARecordedLogin() {
        QFETCH(QString, loginDate);
        QFETCH(QString, loginTime);
        QFETCH(int, rows);
        Fixture fx;
        login("1", "ADMINISTRATOR", "NORA");
        ModHeader::LoginDate = loginDate;
        ModHeader::LoginTime = loginTime;
        // Unload must remove ModHeader::TempFolder even after a file has been written under
        // TempDir.
        QDir().mkpath(ModHeader::TempFolder);
        writeFile(ModHeader::TempDir + "open.tmp", "x");
        Form<FrmMainData>();
        // Unload returns true once the form has closed; the temp folder check that follows holds
        // in every row.
        QVERIFY(Unload<FrmMainData>());
        QVERIFY(!IsLoaded<FrmMainData>());
        QCOMPARE(sqlCount("TabLog"), rows);
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
    }

    void list1IndexWritesRunItsHandlerOnlyOnChange() {
        Fixture fx;
        FrmMainData& f = Form<FrmMainData>();
        // The form's own Click connections are dropped so only this lambda runs, recording
        // ListIndex at the moment of the call.
        QObject::disconnect(f.List1, &QvListBox::Click, nullptr, nullptr);
        QList<int> seen;   // the index the handler found
        QObject::connect(f.List1, &QvListBox::Click, [&] { seen << f.List1->ListIndex(); });
        f.List1->AddItem("A1");
        f.List1->AddItem("A2");
        // AddItem alone never fires Click.
        QVERIFY(seen.isEmpty());
        f.List1->setListIndex(0);
        QCOMPARE(seen, QList<int>{0});   // ran inside the write
        // Writing the index already set fires nothing, so to rerun the handler for the shown
        // document a caller writes -1 and then 0, which gives {0, -1, 0}.
        f.List1->setListIndex(0);
        QCOMPARE(seen, QList<int>{0});
        f.List1->setListIndex(-1);
        f.List1->setListIndex(0);        // how the entry window reloads the shown document
        QCOMPARE(seen, QList<int>({0, -1, 0}));
        // Clear and a fresh AddItem fire nothing either, so the count stays at 3.
        f.List1->Clear();
        f.List1->AddItem("B1");
        QCOMPARE(seen.size(), 3);
    }

    void looks_data() {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("look pictures present") << true;
        QTest::newRow("look pictures missing") << false;
    }
    void looks() {
        QFETCH(bool, pictures);
        Fixture fx;
        Pictures::WriteAll(fx.pictureDir);
        // Removing both mode pictures tests that a missing file keeps the image already shown.
        if (!pictures)
            for (const char* name : {"search.jpg", "normal.jpg"}) QVERIFY(QFile::remove(fx.pictureDir + name));
        FrmMainData& f = Form<FrmMainData>();
        // The image shown after load, kept for comparison when the search picture is missing.
        const QImage start = f.ImgMode->Image();
        QVERIFY(!start.isNull());
        // In BGR 0x0000FF is red, the same value as FromBGR(255) in designValues; SrcMode must
        // turn it back to black.
        Colors::SetForeColor(f.ChkPublic, 0x0000FF);   // as a document load leaves it for a private one

        // SrcMode switches to the grey search header and disables the pop-up items, while Preview
        // and Save stay enabled.
        f.SrcMode();
        QCOMPARE(Colors::BackColor(f.LblHeader), 0xE0E0E0u);
        QCOMPARE(Colors::ForeColor(f.LblHeader), 0x000000u);
        for (QAction* a : popUpItems(f)) QVERIFY(!a->isEnabled());
        QVERIFY(f.MnuPreview->isEnabled() && f.MnuSave->isEnabled());
        QCOMPARE(Colors::ForeColor(f.ChkPublic), 0x000000u);
        // A missing picture keeps the one shown; the rest of the look still changes.
        QCOMPARE(f.ImgMode->FileName(), pictures ? fx.pictureDir + "search.jpg" : QString());
        QVERIFY(!f.ImgMode->Image().isNull());
        if (!pictures) QCOMPARE(f.ImgMode->Image(), start);

        // NormalMode restores the blue header and the pop-ups but leaves ChkPublic black, as
        // SrcMode set it.
        f.NormalMode();
        QCOMPARE(Colors::BackColor(f.LblHeader), 0xD98E4Au);
        QCOMPARE(Colors::ForeColor(f.LblHeader), 0xFFFFFFu);
        for (QAction* a : popUpItems(f)) QVERIFY(a->isEnabled());
        QCOMPARE(Colors::ForeColor(f.ChkPublic), 0x000000u);   // left to the next document load
        QCOMPARE(f.ImgMode->FileName(), pictures ? fx.pictureDir + "normal.jpg" : QString());
        QVERIFY(!f.ImgMode->Image().isNull());
    }

    void commandStateAndHover() {
        Fixture fx;
        FrmMainData& f = Form<FrmMainData>();
        // Each call is made twice to show both methods set a state rather than toggle it.
        f.EnableCmd();
        f.EnableCmd();
        for (QWidget* w : commands(f)) QVERIFY(w->isEnabled());
        f.DisableCmd();
        f.DisableCmd();
        for (QWidget* w : commands(f)) QVERIFY(!w->isEnabled());

        const QList<QvLabelButton*> labels{f.LblSave, f.LblAddRec, f.LblUpdate, f.LblHapus, f.LblPrint};
        auto hovered = [&] {
            QList<QvLabelButton*> on;
            for (QvLabelButton* l : labels)
                if (l->Hover()) on << l;
            return on;
        };
        // A mouse move at (3, 3) inside the widget, sent straight to it so no real cursor is
        // needed.
        auto moveOver = [](QWidget* w) {
            QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &move);
        };
        f.EnableCmd();
        moveOver(f.LblUpdate);
        QCOMPARE(hovered(), QList<QvLabelButton*>{f.LblUpdate});
        // Only one label is hovered at a time: moving onto another clears the previous one without
        // passing over the panel between them.
        moveOver(f.LblHapus);   // straight to the next label
        QCOMPARE(hovered(), QList<QvLabelButton*>{f.LblHapus});
        // Calling the handler directly has the same effect as a mouse move over the save label.
        f.LblSave_MouseMove();
        QCOMPARE(hovered(), QList<QvLabelButton*>{f.LblSave});
        // A move over Frame1's own background clears every hover.
        moveOver(f.Frame1);     // the panel's background
        QVERIFY(hovered().isEmpty());
    }

    // The window as the user meets it after login, saved for review.
    void rendersAfterLogin() {
        Fixture fx;
        Pictures::WriteAll(fx.pictureDir);
        addUser("nora", "Secret1", "1", "NORA BINTI ALI", "NO01-01-2614");
        // TabTV rows as {tvid, text, Rec, owner}: the keys grow by two characters per category
        // level (C01, C0101) and by eight digits for a document (C0100000001), and rows with Rec 1
        // carry a TabMain serial number as their text.
        const QList<QStringList> rows{{"C01", "Letters", "0", "NO01-01-2614"},
                                      {"C0100000001", "QV/2007/001", "1", "NO01-01-2614"},
                                      {"C0100000002", "QV/2007/002", "1", "OT02-02-2614"},
                                      {"C0101", "Incoming", "0", "NO01-01-2614"},
                                      {"C010100000001", "QV/2007/003", "1", "OT02-02-2614"},
                                      {"C02", "Reports", "0", "NO01-01-2614"},
                                      {"C0201", "Annual", "0", "NO01-01-2614"},
                                      {"C03", "Contracts", "0", "NO01-01-2614"}};
        for (const QStringList& r : rows)
            sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {r[0], r[1], r[2].toInt(), r[3]});
        sql("INSERT INTO TabMain (SerialNo) VALUES ('QV/2007/001'), ('QV/2007/002'), ('QV/2007/003')");
        Clock::SetFixed(QDateTime(QDate(2007, 9, 5), QTime(14, 3, 9)));
        // Process's handler is replaced by one that ignores its int argument while the login runs,
        // and is cleared again once the main window has closed.
        Process::setHandler([](int) {});
        TestDialogs dlg;
        TestModal modal;
        FrmLogin& login = Form<FrmLogin>();
        login.Text1->setText("nora");
        login.Text2->setText("Secret1");
        QString saved;
        // The main window is opened modally from the login; this callback runs when it shows,
        // takes the screenshot and closes it so LblEnter_Click can return.
        modal.onShow<FrmMainData>([&](FrmMainData& m) {
            // The window is un-maximised at a fixed 1280x800 so the review image has the same size
            // on every screen.
            m.setWindowState(Qt::WindowNoState);
            m.resize(1280, 800);
            m.show();
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            m.TreeView->Nodes("C01").setExpanded(true);
            m.TreeView->Nodes("C0101").setExpanded(true);
            QApplication::processEvents();
            saved = QV_REVIEW_DIR "/FrmMainData.png";
            const QImage shot = m.grab().toImage();
            QVERIFY(shot.save(saved));
            // The header band is drawn in its blue, and the tree shows its nodes.
            QCOMPARE(ColorAt(shot, &m, m.LblHeader, QPoint(1, m.LblHeader->height() - 2)), QColor(0x4A, 0x8E, 0xD9));
            // TreeView's geometry is in its parent's coordinates, so it is shifted by the parent's
            // offset within the window before the shot is checked there.
            QVERIFY(DrawsSomething(shot, m.TreeView->geometry().translated(m.TreeView->parentWidget()->mapTo(&m, QPoint(0, 0)))));
            m.close();
        });
        login.LblEnter_Click();
        Process::setHandler(nullptr);
        // saved is only set inside the callback, so a non-empty file shows the window was really
        // shown and grabbed.
        QVERIFY(QFileInfo(saved).size() > 0);
    }
};

QTEST_MAIN(FrmMainDataTest)
#include "FrmMainData_test.moc"
