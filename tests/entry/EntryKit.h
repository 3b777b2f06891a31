#pragma once
// What the entry window's tests share: a user, a category with document types, the window as
// each opener leaves it, and media picked through "Insert Media" as the user picks them.
#include <QDir>
#include <QImage>
#include <QSignalBlocker>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "catalogue/FrmMainData.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "platform/system/Cipher.h"
#include "entry/FrmNew.h"
#include "entry/FrmSelDir.h"
#include "platform/system/Clock.h"

namespace EntryKit {

inline const QString Me = QStringLiteral("MO01-02-2409");
inline const QString AskCopy = QStringLiteral("Save Media in Temporary Folder ?!");
inline const QString Saved = QStringLiteral("Data Saved !");

// 13 December 2023, 14:05:09: picked files are named 131223140509 and their extension.
inline void fixClock() { Clock::SetFixed(QDateTime(QDate(2023, 12, 13), QTime(14, 5, 9))); }

// A user logged in: the login has made the working folder.
inline void login(const QString& level = QStringLiteral("2"), const QString& sysId = Me) {
    ModHeader::UserLevel = level;
    ModHeader::UserSysId = sysId;
    if (!ModCopyFolder::MakeTempFolder()) QTest::qFail("cannot make the working folder", __FILE__, __LINE__);
}

// Category C01 and one document type.
inline void seed() {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, 'X')");
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('L_09-00-00', 'LETTER', '')");
}

// The usual start of an entry test: the category and type, a moderator logged in, the clock fixed.
inline void ready() {
    seed();
    login();
    fixClock();
}

// A file outside the program's folders for the user to pick; an image when bytes is empty.
inline QString sourceFile(const Fixture& fx, const QString& relative, QByteArray bytes = QByteArray()) {
    const QString path = fx.home + QStringLiteral("/outside/") + relative;
    if (bytes.isEmpty()) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(QColor(0x3D, 0x76, 0xA5));
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!img.save(path, "PNG")) QTest::qFail(qPrintable("cannot write " + path), __FILE__, __LINE__);
    } else {
        writeFile(path, bytes);
    }
    return path;
}

// "Insert Media", "Directory", the file picked with filter part `filter`, Yes to the copy.
inline void pick(FrmNew& f, TestDialogs& dlg, TestModal& modal, const QString& path, int filter = 1) {
    modal.onShow<FrmSelDir>([](FrmSelDir& d) { d.CmdDir_Click(); });
    dlg.answerOpen(path, filter);
    dlg.answer(Dlg::vbYes, AskCopy);
    f.CmdAddNew_Click();
}

// The window as "Add Document" opens it on category C01, ready to be saved.
inline FrmNew& openNew() {
    ModHeader::CurNodeKey = QStringLiteral("C01");
    ModHeader::AddMediaMode = false;
    FrmNew& f = Form<FrmNew>();
    f.CmbType->setText(QStringLiteral("LETTERS\\"));
    f.TxtNoRuj->setText(QStringLiteral("ref/1"));
    f.TxtBil->setText(QStringLiteral("7"));
    f.CmbSource->setListIndex(0);
    return f;
}

// Document serial in C01, owned by the logged-in user, with media at positions 1..count named
// m1.jpg ... (in the media folder when inFolder, else in the database), shown in the catalogue
// window with media `selected` picked; the window then opened to add media with insertMode.
inline FrmNew& openAddMedia(const QString& serial, int count, bool inFolder, int selected, int insertMode) {
    sql("INSERT INTO TabMain (SerialNo, NoRuj, Bil, Title, CatId, TvIdx, SourceId, MaterialDate, UserInsert) "
        "VALUES (?, 'ref', '1', 'T', 'C01', '00000001', 'L_09-00-00', '2007-09-05', ?)",
        {serial, ModHeader::UserSysId});
    for (int k = 1; k <= count; ++k) {
        const QVariant bytes = inFolder ? QVariant() : QVariant(Cipher::Encrypt("media " + QByteArray::number(k)).value());
        sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, "
            "UserInsert) VALUES (?, ?, ?, ?, ?, '01', 'N/A', 'N/A', 'N/A', ?)",
            {serial, QString::number(k), bytes, QStringLiteral("m%1.jpg").arg(k), inFolder, ModHeader::UserSysId});
    }
    FrmMainData& m = Form<FrmMainData>();
    {
        const QSignalBlocker quiet(m.List1);   // the shown document is set up by hand
        m.List1->Clear();
        m.List1->AddItem(serial);
        m.List1->setListIndex(0);
    }
    for (QLineEdit* b : {m.TxtNoRuj, m.TxtBil, m.TxtTitle, m.LstType, m.TxtDate}) b->setText(QStringLiteral("x"));
    m.CmbSource->AddItem(QStringLiteral("LETTER"));
    m.CmbSource->setText(QStringLiteral("LETTER"));
    m.Label3->setText(QString::number(count));
    ModHeader::ThumArr.assign(size_t(count) + 1, ThumRec{});
    for (int k = 1; k <= count; ++k) ModHeader::ThumArr[size_t(k)].Folder = inFolder;
    ModHeader::CurNodeText = serial;
    ModHeader::CurThumIdx = selected;
    ModHeader::InsertMode = insertMode;
    ModHeader::AddMediaMode = true;
    return Form<FrmNew>();
}

// The media rows of a document: file name -> position, in position order.
inline QStringList positions(const QString& serial) {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT tIndex, FileWithExt FROM TabSerialNo WHERE SerialNo = ? "
                                    "ORDER BY CAST(tIndex AS INTEGER)",
                                    {serial}))
        out << r.text("tIndex") + QStringLiteral(":") + r.text("FileWithExt");
    return out;
}

inline QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace EntryKit
