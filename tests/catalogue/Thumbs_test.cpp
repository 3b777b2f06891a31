#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Shell.h"

namespace {

const QString Me = "NO05-09-0714-30-15";
const QString Other = "AD01-01-0709-00-00";
const QString Doc = "R123";
const QString DocKey = "C0100000001";

QString picture(int k) { return QString("p%1.png").arg(k); }

void addMedia(const QString& serial, int position, const QString& name, bool folder, const QString& type,
              const QByteArray& bytes = {}) {
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, COPY, "
        "UserInsert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
        {serial, QString::number(position), bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes),
         name, folder, type, QString("T%1").arg(position), QString("D%1").arg(position), QString("N%1").arg(position),
         Other});
}

// A document whose media are pictures stored in the media folder, each of its own colour, so
// every cell shows its own picture file.
void addDocument(const QString& serial, const QString& tvid, const QString& owner, bool isPublic, int pictures) {
    sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'TENDER', ?, ?, ?, ?)",
        {serial, owner, isPublic, tvid.chopped(8), tvid.right(8)});
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {tvid, serial, owner});
    for (int k = 1; k <= pictures; ++k) {
        QImage img(24, 16, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(k * 50, 200, 200));
        QVERIFY(img.save(ModHeader::ServerMediaPath + picture(k)));
        addMedia(serial, k, picture(k), true, "01");
    }
}

// The archive: one category, the document R123 of `owner` with six pictures, two users.
struct Archive {
    Fixture fx;
    TestDialogs dialogs;
    QStringList opened;
    bool shellOpens = true;
    FrmMainData* f = nullptr;

    Archive(const QString& owner = Me, bool isPublic = false, const QString& level = "3") {
        Pictures::WriteAll(fx.pictureDir);
        QDir().mkpath(ModHeader::TempDir);
        addUser("nora", "pw", "3", "NORA", Me);
        addUser("adam", "pw", "1", "ADAM", Other);
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, ?)", {Other});
        addDocument(Doc, DocKey, owner, isPublic, 6);
        ModHeader::UserLevel = level;
        ModHeader::UserSysId = Me;
        Shell::setHandler([this](const QString& path) {
            opened << path;
            return shellOpens;
        });
        f = &Form<FrmMainData>();
    }
    ~Archive() { Shell::setHandler(nullptr); }

    // The document shown, as a click on its node shows it.
    void show() {
        f->TreeView_NodeClick(f->TreeView->Node(DocKey));
        QCOMPARE(f->Label3->text(), QString::number(ModHeader::MediaCount));
    }
};

bool highlighted(FrmMainData& f, int k) {
    return Colors::ForeColor(f.lblName[k]) == 0xFFFFFF && Colors::BackColor(f.lblName[k]) == 0xA5763D &&
           Colors::BackColor(f.LblIndex[k]) == 0xA5763D && Colors::BackColor(f.Media[k]) == 0x8FDAE4 &&
           f.ImageThum[k]->BorderStyle() == 1;
}
// The one highlighted cell (0 when none is; -1 when several are).
int highlight(FrmMainData& f) {
    int found = 0;
    for (int k = 1; k <= ModHeader::MediaCount; ++k)
        if (highlighted(f, k)) found = found ? -1 : k;
    return found;
}

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// What each place says about the order of the shown document: the strip's cells, ThumArr and
// the stored positions, each as the numbers of the pictures in order.
// The number of a picture's name ("p4.png" 4).
int number(const QString& name) { return name.mid(1).section('.', 0, 0).toInt(); }
QList<int> stripOrder(FrmMainData& f) {
    QList<int> out;
    for (int k = 1; k <= ModHeader::MediaCount; ++k) {
        const int n = number(f.lblName[k]->text());
        // the cell's picture, its boxes and its ThumArr entry travel with its name
        const bool together = f.ImageThum[k]->FileName() == ModHeader::ServerMediaPath + picture(n) &&
                              f.LbltDescThum[k]->text() == QString("D%1").arg(n) &&
                              f.LbltNoteThum[k]->text() == QString("N%1").arg(n);
        out << (together ? n : -n);
    }
    return out;
}
QList<int> arrayOrder() {
    QList<int> out;
    for (int k = 1; k < int(ModHeader::ThumArr.size()); ++k) {
        const ThumRec& r = ModHeader::ThumArr[k];
        const int n = number(r.FileWithExt);
        const bool consistent = r.tIndex == QString::number(k) && r.DispName == r.FileWithExt && r.SerialNo == Doc &&
                                r.tDesc == QString("D%1").arg(n) && r.Folder && r.MediaiD == "01";
        out << (consistent ? n : -n);
    }
    return out;
}
QList<int> storedOrder() {
    QList<int> out;
    int k = 0;
    for (const Db::Row& r : sqlRows("SELECT FileWithExt, tIndex FROM TabSerialNo WHERE SerialNo = ? "
                                    "ORDER BY CAST(tIndex AS INTEGER)",
                                    {Doc})) {
        const int n = number(r.text("FileWithExt"));
        out << (r.text("tIndex") == QString::number(++k) ? n : -n);
    }
    return out;
}

}  // namespace

class ThumbsTest : public QObject {
    Q_OBJECT
private slots:
    // A click selects one cell and names its media; the document form is not touched. The
    // handlers reach cells the strip made after the window, and the tooltip is the file name.
    void clickSelects() {
        Archive a;
        FrmMainData& f = *a.f;
        a.show();
        f.show();
        f.TxtTitle->setText("TYPED, NOT SAVED");
        ModHeader::CurNodeText = "UNCHANGED";

        f.ImageThum_Click(2);
        QCOMPARE(ModHeader::CurThumIdx, 2);
        QCOMPARE(ModHeader::MediaFileName, picture(2));
        QCOMPARE(highlight(f), 2);

        QTest::mouseClick(f.ImageThum[5], Qt::LeftButton);
        QCOMPARE(ModHeader::CurThumIdx, 5);
        QCOMPARE(ModHeader::MediaFileName, picture(5));
        QCOMPARE(highlight(f), 5);

        QTest::mouseMove(f.ImageThum[4]);
        QCOMPARE(f.ImageThum[4]->toolTip(), picture(4));

        QCOMPARE(f.TxtTitle->text(), QString("TYPED, NOT SAVED"));
        QCOMPARE(f.LblHeader->text(), Doc);
        QCOMPARE(ModHeader::CurNodeText, QString("UNCHANGED"));
        QVERIFY(a.dialogs.shown.isEmpty());
        QVERIFY(errorTags().isEmpty());

        // A picture whose file has gone: "No Image !", and the selection stays where it was.
        QVERIFY(QFile::remove(ModHeader::ServerMediaPath + picture(3)));
        a.dialogs.expect("No Image !");
        f.ImageThum_Click(3);
        QCOMPARE(ModHeader::CurThumIdx, 5);
        QCOMPARE(a.dialogs.shown.value(0).style, int(Dlg::vbOKOnly));
    }

    // In a media-search result a click shows the document that holds the media, with its
    // rights and category path.
    void clickInMediaSearch() {
        Archive a(Other, true);
        FrmMainData& f = *a.f;
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C0101', 'INCOMING', 0, ?)", {Other});
        addDocument("R200", "C010100000001", Me, false, 0);
        addMedia("R200", 1, "clip.avi", true, "02");
        ModHeader::ThumArr.assign(1, ThumRec());
        for (const auto& [serial, name, type] : {std::tuple{Doc, picture(1), "01"}, {"R200", "clip.avi", "02"}}) {
            ThumRec r;
            r.tIndex = "1";
            r.FileWithExt = r.DispName = name;
            r.SerialNo = serial;
            r.Folder = true;
            r.MediaiD = type;
            ModHeader::ThumArr.push_back(r);
        }
        f.ClearThumCUT();
        f.DisplayThumCUT();
        f.Label3->setText("2");
        ModHeader::MediaSearchMode = true;

        f.ImageThum_Click(2);
        QCOMPARE(ModHeader::CurThumIdx, 2);
        QCOMPARE(ModHeader::CurNodeText, QString("R200"));
        QCOMPARE(f.LblHeader->text(), QString("R200"));
        QCOMPARE(f.TxtTitle->text(), QString("TENDER"));
        QCOMPARE(f.LstType->text(), QString("LETTERS\\INCOMING\\"));
        QCOMPARE(ModHeader::DocOwner, Me);
        QVERIFY(!ModHeader::DocPublic);
        QVERIFY(errorTags().isEmpty());
    }

    // Who may open a media by double-clicking it: the document's stored owner and public flag
    // decide, not what the window last loaded. Without the right the cell is still highlighted
    // and nothing else happens.
    void doubleClickRights_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("opens");
        QTest::newRow("administrator") << "1" << Other << false << true;
        QTest::newRow("owner, end user") << "3" << Me << false << true;
        QTest::newRow("public") << "3" << Other << true << true;
        QTest::newRow("none: moderator of another's private document") << "2" << Other << false << false;
        QTest::newRow("none: an unknown level") << "9" << Other << false << false;
    }
    void doubleClickRights() {
        QFETCH(QString, level);
        QFETCH(QString, owner);
        QFETCH(bool, isPublic);
        QFETCH(bool, opens);
        Archive a(owner, isPublic, level);
        FrmMainData& f = *a.f;
        a.show();
        // What the window holds says the opposite of the stored row.
        ModHeader::DocOwner = owner == Me ? Other : Me;
        ModHeader::DocPublic = !isPublic;

        f.ImageThum_DblClick(3);
        QCOMPARE(highlight(f), 3);
        QCOMPARE(a.opened, opens ? QStringList{ModHeader::TempDir + picture(3)} : QStringList());
        QCOMPARE(QFileInfo::exists(ModHeader::TempDir + picture(3)), opens);
        QVERIFY(a.dialogs.shown.isEmpty());
    }

    // The rights come from the stored row: when it is gone, or cannot be read, nothing opens or
    // moves, and the failure is logged once under the handler's tag.
    void rightsWithoutTheStoredRow_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("fault");   // else the row is deleted
        QTest::newRow("double-click, row gone") << false << false;
        QTest::newRow("double-click, read fails") << false << true;
        QTest::newRow("drop, row gone") << true << false;
        QTest::newRow("drop, read fails") << true << true;
    }
    void rightsWithoutTheStoredRow() {
        QFETCH(bool, drop);
        QFETCH(bool, fault);
        Archive a(Me, true, "1");
        FrmMainData& f = *a.f;
        a.show();
        const int errorsBefore = sqlCount("TabErrLog");
        if (fault)
            Db::InjectFault({0, "FROM TabMain"});
        else
            sql("DELETE FROM TabMain WHERE SerialNo = ?", {Doc});
        if (drop) {
            f.ImageThum_Click(5);
            f.SetArrangeMode(true);
            a.dialogs.expect("Operation Denied !");
            f.ImageThum_DragDrop(2);
            QCOMPARE(storedOrder(), (QList<int>{1, 2, 3, 4, 5, 6}));
            QCOMPARE(stripOrder(f), (QList<int>{1, 2, 3, 4, 5, 6}));
        } else {
            f.ImageThum_DblClick(3);
            QCOMPARE(a.opened, QStringList());
        }
        Db::ClearFault();
        QCOMPARE(sqlCount("TabErrLog") - errorsBefore, 1);
    }

    // A serial holding "_" names that document only: another user's private "R_1" is not
    // opened because the user's own "RA1" was stored before it.
    void underscoreInSerialIsNoWildcard() {
        Archive a(Other, false, "3");
        addDocument("RA1", "C0100000002", Me, false, 1);
        addDocument("R_1", "C0100000003", Other, false, 1);
        Unload<FrmMainData>();   // the tree is built afresh with both documents
        QDir().mkpath(ModHeader::TempDir);   // (the unload took the working folder)
        FrmMainData& f = Form<FrmMainData>();
        f.TreeView_NodeClick(f.TreeView->Node("C0100000002"));
        f.ImageThum_DblClick(1);
        QCOMPARE(a.opened.size(), 1);   // the user's own document opens
        f.TreeView_NodeClick(f.TreeView->Node("C0100000003"));
        QCOMPARE(ModHeader::ThumArr.at(1).SerialNo, QString("R_1"));
        f.ImageThum_DblClick(1);
        QCOMPARE(a.opened.size(), 1);
    }

    // A media of the media folder opens as its copy in the working folder (an earlier copy is
    // used again); a media stored in the database as the file extracted when the document was
    // shown. Failures reach the user through DispErr's texts.
    void open_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("file") << "file" << true << "";
        QTest::newRow("file, working copy already there") << "again" << true << "";
        QTest::newRow("stored in the database") << "database" << true << "";
        QTest::newRow("file gone from the media folder") << "gone" << false << "The specified file was not found.";
        QTest::newRow("no program for it") << "no program" << true
                                           << "There is no application associated with the given file name extension.";
    }
    void open() {
        QFETCH(QString, kind);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        Archive a;
        FrmMainData& f = *a.f;
        const QByteArray bytes = "stored in the database\n";
        addMedia(Doc, 7, "notes.txt", false, "04", bytes);
        a.show();
        QCOMPARE(ModHeader::MediaCount, 7);
        const int cell = kind == "database" ? 7 : 2;
        const QString name = kind == "database" ? "notes.txt" : picture(2);
        const QString media = ModHeader::ServerMediaPath + picture(2);
        if (kind == "again") writeFile(ModHeader::TempDir + name, "earlier copy");
        if (kind == "gone") QVERIFY(QFile::remove(media));
        a.shellOpens = kind != "no program";
        if (!message.isEmpty()) a.dialogs.expect(message);

        f.ImageThum_DblClick(cell);

        QCOMPARE(a.opened, opened ? QStringList{ModHeader::TempDir + name} : QStringList());
        QCOMPARE(a.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        if (kind == "file") QCOMPARE(readFile(ModHeader::TempDir + name), readFile(media));
        if (kind == "again") QCOMPARE(readFile(ModHeader::TempDir + name), QByteArray("earlier copy"));
        if (kind == "database") QCOMPARE(readFile(ModHeader::TempDir + name), bytes);
        if (kind == "gone") QVERIFY(!QFileInfo::exists(ModHeader::TempDir + name));
    }

    void dispErr_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << 0 << "The operating system is out of memory or resources.";
        QTest::newRow("11") << 11 << "The .exe file is invalid (non-Win32\u00AE .exe or error in .exe image).";
        QTest::newRow("26") << 26 << "A sharing violation occurred.";
        QTest::newRow("success") << 42 << "";
        QTest::newRow("not in the table") << 4 << "";
    }
    void dispErr() {
        QFETCH(int, result);
        QFETCH(QString, message);
        Fixture fx;
        TestDialogs dialogs;
        if (!message.isEmpty()) dialogs.expect(message);
        Form<FrmMainData>().DispErr(result);
        QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) QCOMPARE(dialogs.shown[0].style, int(Dlg::vbOKOnly));
    }

    // Arranging: the selected media moves to the cell it is dropped on. The strip, ThumArr and
    // the stored positions agree at once; every drop ends arrange mode.
    void drop_data() {
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("5 to 2") << 5 << 2 << QList<int>{1, 5, 2, 3, 4, 6};
        QTest::newRow("2 to 5") << 2 << 5 << QList<int>{1, 3, 4, 5, 2, 6};
        QTest::newRow("on itself") << 3 << 3 << QList<int>{1, 2, 3, 4, 5, 6};
    }
    void drop() {
        QFETCH(int, moved);
        QFETCH(int, target);
        QFETCH(QList<int>, after);
        Archive a;
        FrmMainData& f = *a.f;
        a.show();
        const QList<int> before{1, 2, 3, 4, 5, 6};
        QCOMPARE(stripOrder(f), before);
        QCOMPARE(arrayOrder(), before);
        QCOMPARE(storedOrder(), before);

        f.ImageThum_Click(moved);
        f.LbltTitleThum[moved]->setText("typed title");
        f.SetArrangeMode(true);
        for (int k = 1; k <= 6; ++k) QVERIFY(f.ImageThum[k]->acceptDrops());

        f.ImageThum_DragDrop(target, f.ImageThum[moved]);

        QCOMPARE(stripOrder(f), after);
        QCOMPARE(arrayOrder(), after);
        QCOMPARE(storedOrder(), after);
        QCOMPARE(f.LbltTitleThum[target]->text(), QString("typed title"));
        QCOMPARE(ModHeader::ThumArr[target].Title, moved == target ? QString("T3") : QString("typed title"));
        QCOMPARE(highlight(f), target);
        QCOMPARE(ModHeader::CurThumIdx, moved == target ? moved : 0);
        QVERIFY(!f.ArrangeMode);
        for (int k = 1; k <= 6; ++k) QVERIFY(!f.ImageThum[k]->acceptDrops());
        QVERIFY(a.dialogs.shown.isEmpty());
        QVERIFY(errorTags().isEmpty());
    }

    // A renumbering that cannot finish changes no position, and the document is shown again as
    // it is stored: here another workstation renamed a media's row in the meantime.
    void dropThatFails() {
        Archive a;
        FrmMainData& f = *a.f;
        a.show();
        sql("UPDATE TabSerialNo SET FileWithExt = 'p4.jpg' WHERE FileWithExt = ?", {picture(4)});
        f.ImageThum_Click(5);
        f.SetArrangeMode(true);

        f.ImageThum_DragDrop(2);

        QCOMPARE(storedOrder(), (QList<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(f.lblName[4]->text(), QString("p4.jpg"));
        QCOMPARE(f.lblName[5]->text(), picture(5));
        QCOMPARE(ModHeader::ThumArr[4].FileWithExt, QString("p4.jpg"));
        QCOMPARE(ModHeader::ThumArr[2].FileWithExt, picture(2));
        QVERIFY(!f.ArrangeMode);
        QCOMPARE(errorTags(), QStringList{"ModCut: AlterIndex"});
    }

    // Arrange mode belongs to the document it was switched on for: after another document is
    // shown, a drop on its strip moves nothing there, whatever cell was selected before.
    void dropOnlyOnTheArrangedDocument() {
        Archive a;
        FrmMainData& f = *a.f;
        addMedia("R124", 1, "a.txt", true, "04");
        addMedia("R124", 2, "b.txt", true, "04");
        addMedia("R124", 3, "c.txt", true, "04");
        sql("INSERT INTO TabMain (SerialNo, UserInsert, CatId, TvIdx) VALUES ('R124', ?, 'C01', '00000002')", {Me});
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C0100000002', 'R124', 1, ?)", {Me});
        a.show();
        f.ImageThum_Click(3);
        f.SetArrangeMode(true);
        f.List1->Clear();
        f.List2->Clear();
        f.List1->AddItem("R124");
        f.List2->AddItem("C01");
        f.List1->setListIndex(0);
        f.LblHeader->setText("R124");
        QCOMPARE(ModHeader::MediaCount, 3);

        f.ImageThum_DragDrop(1);

        const QStringList stored{"a.txt", "b.txt", "c.txt"};
        QStringList shown;
        for (const Db::Row& r : sqlRows("SELECT FileWithExt FROM TabSerialNo WHERE SerialNo = 'R124' "
                                        "ORDER BY CAST(tIndex AS INTEGER)"))
            shown << r.text("FileWithExt");
        QCOMPARE(shown, stored);
        QCOMPARE((QStringList{f.lblName[1]->text(), f.lblName[2]->text(), f.lblName[3]->text()}), stored);
        QVERIFY(!f.ArrangeMode);
        QVERIFY(errorTags().isEmpty());
    }

    // The drop tests the rights again on the stored document: a user who may only view it moves
    // nothing, even with arrange mode on.
    void dropNeedsChangeRights() {
        Archive a(Other, true, "2");
        FrmMainData& f = *a.f;
        a.show();
        ModHeader::DocOwner = Me;
        f.ImageThum_Click(5);
        f.SetArrangeMode(true);
        a.dialogs.expect("Operation Denied !");

        f.ImageThum_DragDrop(2);

        QCOMPARE(a.dialogs.shown.value(0).style, int(Dlg::vbCritical));
        QCOMPARE(stripOrder(f), (QList<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(storedOrder(), (QList<int>{1, 2, 3, 4, 5, 6}));
        QVERIFY(!f.ArrangeMode);
    }
};

QTEST_MAIN(ThumbsTest)
#include "Thumbs_test.moc"
