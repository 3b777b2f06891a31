// The entry window's media cards: pictures, selection and highlight, typed texts, scrolling,
// opening a pending media.
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "Render.h"
#include "Wheel.h"
#include "platform/system/Twips.h"
#include "EntryKit.h"
#include "assets/Pictures.h"
#include "entry/ModNewThum.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Shell.h"

using namespace EntryKit;

namespace {

// The colours highlighted() reads back through Colors::BackColor and ForeColor: the card frame and
// the name and index labels are all checked, so a selected look needs both the selected pairs at
// once.
constexpr quint32 CardSelected = 0x8FDAE4;   // (228, 218, 143)
constexpr quint32 Card = 0xE0E0E0;
constexpr quint32 NameSelected = 0xA5763D;   // (61, 118, 165)
constexpr quint32 Name = 0xCCB391;           // (145, 179, 204)

// The cards that look selected; fails the test on a card that looks half selected.
QList<int> highlighted(const FrmNew& f) {
    QList<int> out;
    // Cards are numbered from 1 to ThumCards(). A card counts as selected only when its frame, its
    // name label and its index label all show the selected colours. Any mix other than fully plain
    // fails the test on the spot, so each card is reported as selected or plain, never both or
    // neither.
    for (int k = 1; k <= f.ThumCards(); ++k) {
        const bool card = Colors::BackColor(f.Media[k]) == CardSelected;
        const bool name = Colors::BackColor(f.lblName[k]) == NameSelected &&
                          Colors::ForeColor(f.lblName[k]) == 0xFFFFFF && Colors::BackColor(f.LblIndex[k]) == NameSelected;
        const bool plain = Colors::BackColor(f.Media[k]) == Card && Colors::BackColor(f.lblName[k]) == Name &&
                           Colors::ForeColor(f.lblName[k]) == 0x000000 && Colors::BackColor(f.LblIndex[k]) == Name;
        if (card && name) out << k;
        else if (!plain) QTest::qFail(qPrintable(QString("card %1 half highlighted").arg(k)), __FILE__, __LINE__);
    }
    return out;
}

// Takes over the Shell handler while it lives. Every path the window asks to open is recorded, and
// `answer` is what the handler hands back, so a test can make an open fail by setting it false.
// The destructor clears the handler so nothing calls this recorder after it is gone.
struct ShellRecorder {
    QStringList opened;
    bool answer = true;
    ShellRecorder() {
        Shell::setHandler([this](const QString& p) {
            opened << p;
            return answer;
        });
    }
    ~ShellRecorder() { Shell::setHandler(nullptr); }
};

// Picks p1.png up to pN.png with pick's default filter, one call each, so card k holds pk.png.
void pickMany(const Fixture& fx, FrmNew& f, TestDialogs& dlg, TestModal& modal, int n) {
    for (int i = 1; i <= n; ++i) pick(f, dlg, modal, sourceFile(fx, QString("p%1.png").arg(i)));
}

}  // namespace

class MediaCardsTest : public QObject {
    Q_OBJECT
private slots:
    // The filter column is the media-type index given to pick. Only the image row passes an empty
    // byte array to sourceFile and expects its working copy as the picture; every other type
    // expects a fixed picture from the server image folder.
    void pictureByMediaType_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("picture");   // "" : the working copy itself
        QTest::newRow("image") << 1 << "second.png" << "";
        QTest::newRow("video") << 2 << "second.mp4" << "video.jpg";
        QTest::newRow("audio") << 3 << "second.mp3" << "audio.jpg";
        QTest::newRow("text") << 4 << "second.txt" << "text.jpg";
        QTest::newRow("html") << 5 << "second.htm" << "html.jpg";
        QTest::newRow("others") << 6 << "second.xlsx" << "others.jpg";
    }
    void pictureByMediaType() {
        QFETCH(int, filter);
        QFETCH(QString, file);
        QFETCH(QString, picture);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        // The type pictures must exist in ServerImagePath before the window opens, or the
        // non-image rows would find no picture to show.
        QVERIFY(Pictures::WriteAll(ModHeader::ServerImagePath));
        ready();
        FrmNew& f = openNew();
        // The first media is always an image, so card 1 shows its own working copy whatever the
        // row.
        pick(f, dlg, modal, sourceFile(fx, "first.png"), 1);
        pick(f, dlg, modal, sourceFile(fx, file, picture.isEmpty() ? QByteArray() : QByteArray("bytes")), filter);
        // For the "video" row the expected path is ServerImagePath + "video.jpg"; for "image" it
        // is TempDir followed by the second pending name, List(1).
        const QString expected = picture.isEmpty() ? ModHeader::TempDir + f.LstImej->List(1)
                                                   : ModHeader::ServerImagePath + picture;
        QCOMPARE(f.ImageThum[2]->FileName(), expected);
        QVERIFY(!f.ImageThum[2]->Image().isNull());
        QCOMPARE(f.ImageThum[1]->FileName(), ModHeader::TempDir + f.LstImej->List(0));
        QCOMPARE(f.lblName[2]->text(), f.LstImej->List(1));
        // The index label counts from 1 while the list index counts from 0: list entry 1 is
        // "Record No 2".
        QCOMPARE(f.LblIndex[2]->text(), QString("Record No 2"));
        // Each of the three text boxes starts as "N/A", hence the joined "N/AN/AN/A".
        QCOMPARE(f.LbltTitleThum[2]->text() + f.LbltDescThum[2]->text() + f.LbltNoteThum[2]->text(),
                 QString("N/AN/AN/A"));
        // Every card lies in the card strip's row, one below the other.
        QCOMPARE(f.Media[2]->parentWidget(), f.ThumRow);
        QCOMPARE(f.ImageThum[2]->parentWidget(), f.Media[2]);
        // The second card starts exactly where the first ends, with no gap.
        QCOMPARE(f.Media[2]->y(), f.Media[1]->y() + f.Media[1]->height());
    }

    void selectionAndHighlightGoTogether() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        pickMany(fx, f, dlg, modal, 3);
        QCOMPARE(highlighted(f), QList<int>{3});   // the media just added

        // The window is shown so that the simulated mouse click reaches the picture widget.
        f.show();
        QTest::mouseClick(f.ImageThum[2], Qt::LeftButton);
        // Card k matches list index k-1, and the LstImej and LstImejDir lists move together.
        QCOMPARE(f.LstImej->ListIndex(), 1);
        QCOMPARE(f.LstImejDir->ListIndex(), 1);
        QCOMPARE(highlighted(f), QList<int>{2});
        f.ImageThum_Click(1);
        QCOMPARE(f.LstImej->ListIndex(), 0);
        QCOMPARE(highlighted(f), QList<int>{1});
        // A selection made by code highlights too.
        f.LstImejDir->setListIndex(2);
        QCOMPARE(f.LstImej->ListIndex(), 2);
        QCOMPARE(highlighted(f), QList<int>{3});
        // Clicking the selected card again keeps it the only one.
        f.ImageThum_Click(3);
        QCOMPARE(highlighted(f), QList<int>{3});
        // After a deletion nothing is selected, and nothing looks it.
        f.CmdDel_Click();
        QCOMPARE(f.LstImej->ListIndex(), -1);
        QCOMPARE(highlighted(f), QList<int>());
        QCOMPARE(f.ThumCards(), 2);
    }

    void typedTextsSurviveARebuild() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        pickMany(fx, f, dlg, modal, 2);
        f.LbltTitleThum[1]->setText("first title");
        f.LbltDescThum[1]->setText("first desc");
        f.LbltNoteThum[2]->setText("second note");

        pick(f, dlg, modal, sourceFile(fx, "third.png"));
        QCOMPARE(f.LbltTitleThum[1]->text(), QString("first title"));
        QCOMPARE(f.LbltDescThum[1]->text(), QString("first desc"));
        QCOMPARE(f.LbltNoteThum[1]->text(), QString("N/A"));
        QCOMPARE(f.LbltNoteThum[2]->text(), QString("second note"));
        QCOMPARE(f.LbltNoteThum[3]->text(), QString("N/A"));

        f.LbltTitleThum[3]->setText("third title");
        // Deleting card 2 shifts the third media's texts onto card 2: its title goes with it and
        // its note stays "N/A".
        f.ImageThum_Click(2);
        f.CmdDel_Click();
        QCOMPARE(f.ThumCards(), 2);
        QCOMPARE(f.LbltTitleThum[1]->text(), QString("first title"));
        QCOMPARE(f.LbltTitleThum[2]->text(), QString("third title"));
        QCOMPARE(f.LbltNoteThum[2]->text(), QString("N/A"));
    }

    // The wheel over a card (its picture, its boxes) moves the cards as over the bar, on the
    // first card and on one added later alike.
    void wheelOverTheCards() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        pickMany(fx, f, dlg, modal, 6);
        QVERIFY(f.VScr->Enabled());
        // Resets the bar to 0 before each turn, so every reading starts from the same place and
        // can be compared with `one`.
        auto turned = [&](QWidget* over, int clicks) {
            f.VScr->setValue(0);
            turnWheel(over, clicks);
            return f.VScr->Value();
        };
        // One wheel click over the bar's own widget gives the reference value for every other
        // widget.
        const int one = turned(f.VScr->widget(), 1);
        QVERIFY(one > 0);
        // Checks the first card and the sixth, the last one added, over its picture, its title and
        // note boxes, and the card frame.
        for (int k : {1, 6})
            for (QWidget* w : {static_cast<QWidget*>(f.ImageThum[k]), static_cast<QWidget*>(f.LbltTitleThum[k]),
                               static_cast<QWidget*>(f.LbltNoteThum[k]), static_cast<QWidget*>(f.Media[k])}) {
                QCOMPARE(turned(w, 1), one);
                // The card row moves up by the bar value converted with Twips::toPixels.
                QCOMPARE(f.ThumRow->y(), -Twips::toPixels(one));
            }
    }

    // In every row max equals cards*1785 - 7155. Five cards give 8925 - 7155 = 1770 and six give
    // 3555. One card gives a negative value, and four give 7140 - 7155 = -15, so the bar stays
    // disabled.
    void scrollBarOnlyPastFourCards_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("max");
        QTest::newRow("one") << 1 << false << 1785 - 7155;
        QTest::newRow("four") << 4 << false << 4 * 1785 - 7155;
        QTest::newRow("five") << 5 << true << 1770;
        QTest::newRow("six") << 6 << true << 1770 + 1785;
    }
    void scrollBarOnlyPastFourCards() {
        QFETCH(int, cards);
        QFETCH(bool, enabled);
        QFETCH(int, max);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        FrmNew& f = openNew();
        pickMany(fx, f, dlg, modal, cards);
        QCOMPARE(ModHeader::NewThumCount, cards);
        QCOMPARE(f.VScr->Enabled(), enabled);
        QCOMPARE(f.VScr->Min(), 0);
        QCOMPARE(f.VScr->Max(), max);
        QCOMPARE(f.VScr->Value(), 0);
        // Each card is 119 pixels high, so the row is cards*119 high and card k starts at
        // (k-1)*119.
        QCOMPARE(f.ThumRow->height(), cards * 119);
        for (int k = 1; k <= cards; ++k) QCOMPARE(f.Media[k]->y(), (k - 1) * 119);
        if (!enabled) return;

        // A bar value of 900 moves the row up by 60 pixels.
        f.VScr->setValue(900);
        QCOMPARE(f.ThumRow->y(), -60);
        // Deleting down to four cards while scrolled: the bar turns off and the row is back at
        // its top, so no card stays out of view.
        while (ModHeader::NewMediaCount > 4) {
            f.ImageThum_Click(1);
            f.CmdDel_Click();
        }
        QVERIFY(!f.VScr->Enabled());
        QCOMPARE(f.ThumRow->y(), 0);
        // The last one deleted: only the hidden template, one card high.
        while (ModHeader::NewMediaCount > 0) {
            f.ImageThum_Click(1);
            f.CmdDel_Click();
        }
        QCOMPARE(f.ThumCards(), 1);
        QVERIFY(f.Media[1]->isHidden());
        QCOMPARE(f.ThumRow->height(), 119);
    }

    void doubleClickOpensTheWorkingCopy() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        // The recorder is made before the window, so double-clicks are recorded and the recorder's
        // answer is returned in place of a real open.
        ShellRecorder shell;
        ready();
        FrmNew& f = openNew();
        pickMany(fx, f, dlg, modal, 2);
        // Card 2 is selected first, so the double-click on card 1 must also move the selection.
        f.ImageThum_Click(2);

        f.show();
        QTest::mouseDClick(f.ImageThum[1], Qt::LeftButton);
        // The path opened is the working copy: TempDir + the pending name.
        QCOMPARE(shell.opened, QStringList{ModHeader::TempDir + f.LstImej->List(0)});
        QCOMPARE(f.LstImej->ListIndex(), 0);
        QCOMPARE(highlighted(f), QList<int>{1});

        // With the handler answering false, the window shows the no-application message and still
        // moves the selection to card 2.
        shell.answer = false;
        dlg.expect("There is no application associated with the given file name extension.");
        f.ImageThum_DblClick(2);
        QCOMPARE(highlighted(f), QList<int>{2});

        // Once media 1's working copy is deleted, the double-click shows "not found" and never
        // reaches the shell, so `opened` keeps its two entries.
        QVERIFY(QFile::remove(f.LstImejDir->List(0)));
        dlg.expect("The specified file was not found.");
        f.ImageThum_DblClick(1);
        QCOMPARE(shell.opened.size(), 2);
    }

    void renderWithThreeCards() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        QVERIFY(Pictures::WriteAll(ModHeader::ServerImagePath));
        ready();
        FrmNew& f = openNew();
        f.TxtTitle->setText("ANNUAL BUDGET 2024");
        // A drawn photo gives card 1 real content whose pixels can be looked for in the grab.
        QImage photo(640, 420, QImage::Format_RGB32);
        photo.fill(QColor(0x8F, 0xB8, 0xDE));
        {
            QPainter p(&photo);
            p.setBrush(QColor(0x3B, 0x7D, 0x3B));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(200, 420), 380, 180);
            p.setBrush(QColor(0xF6, 0xCF, 0x5A));
            p.drawEllipse(QPoint(520, 100), 50, 50);
        }
        const QString photoPath = fx.home + "/outside/field.jpg";
        QDir().mkpath(fx.home + "/outside");
        QVERIFY(photo.save(photoPath, "JPG"));
        // Filters 1, 4 and 2 give an image, a text and a video card, in that order.
        pick(f, dlg, modal, photoPath, 1);
        pick(f, dlg, modal, sourceFile(fx, "minutes.pdf", "%PDF-1.4"), 4);
        pick(f, dlg, modal, sourceFile(fx, "briefing.mp4", "video"), 2);
        f.LbltTitleThum[1]->setText("Site visit");
        f.LbltDescThum[2]->setText("Minutes of the March meeting");
        f.ImageThum_Click(2);
        f.show();
        // The grab is saved under QV_REVIEW_DIR, and the folder is created first so the save can
        // succeed.
        QVERIFY(QDir().mkpath(QV_REVIEW_DIR));
        // The photo comes from a helper of its own a moment after the card shows (the window's
        // thread never waits for one): the shot is taken once it is drawn.
        const QRect photoAt(f.ImageThum[1]->mapTo(&f, QPoint(0, 0)), f.ImageThum[1]->size());
        // Waits up to 60 seconds for the photo's area of the window to draw something before the
        // shot is taken.
        QTRY_VERIFY_WITH_TIMEOUT(DrawsSomething(f.grab().toImage(), photoAt), 60'000);
        const QImage shot = f.grab().toImage();
        QVERIFY(shot.save(QV_REVIEW_DIR "/FrmNew_cards.png"));
        // The selected card shows its highlight, the others their plain look, and the photo is
        // drawn where its card's picture lies.
        const QPoint corner(2, f.Media[1]->height() - 3);   // inside the frame, under no control
        // The selected card 2 shows CardSelected and the plain card 1 shows Card, sampled at the
        // same corner in each.
        QCOMPARE(ColorAt(shot, &f, f.Media[2], corner), QColor(228, 218, 143));
        QCOMPARE(ColorAt(shot, &f, f.Media[1], corner), QColor(224, 224, 224));
        QCOMPARE(ColorAt(shot, &f, f.LblIndex[2], QPoint(1, 1)), QColor(61, 118, 165));
        QVERIFY(DrawsSomething(shot, photoAt));
        // The title label's size in pixels is compared against 510 by 165 converted with
        // Twips::toPixels.
        QCOMPARE(f.LblTitleThum[1]->size(), QSize(Twips::toPixels(510), Twips::toPixels(165)));
        for (int k = 1; k <= 3; ++k) {
            QVERIFY(f.Media[k]->isVisible());
            QVERIFY(!f.ImageThum[k]->Image().isNull());
            // Every direct child of each card must lie wholly inside the card; a failure names the
            // child by its object name.
            for (QWidget* w : f.Media[k]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                QVERIFY2(f.Media[k]->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }
    }
};

QTEST_MAIN(MediaCardsTest)
#include "MediaCards_test.moc"
