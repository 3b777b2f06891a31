#pragma once
// What the media pop-up and send-media tests share: an archive of users, two categories and
// documents with media in the media folder or sealed in the database, and the catalogue window
// loaded over it with every seam answered by the test.
#include <QDir>
#include <QImage>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "TestModal.h"
#include "TestPopup.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "platform/system/Cipher.h"
#include "platform/system/Shell.h"

namespace SendKit {

// Users: May (moderator), Otto (moderator), Ada (administrator), Eve (end user); Twin is another
// user whose display name is also "MAY".
inline const QString May = QStringLiteral("MA01-01-2614");
inline const QString Otto = QStringLiteral("OT02-02-2614");
inline const QString Ada = QStringLiteral("AD03-03-2614");
inline const QString Eve = QStringLiteral("EV04-04-2614");
inline const QString Twin = QStringLiteral("MA05-05-2614");

// Documents of category C0101 ("Letters\Incoming\"): tree keys and serial numbers.
inline QString docKey(int n) { return QStringLiteral("C0101%1").arg(n, 8, 10, QLatin1Char('0')); }

inline void addDocument(const QString& serial, int n, const QString& owner, bool isPublic = false) {
    sql("INSERT INTO TabMain (SerialNo, NoRuj, Title, tDesc, UserInsert, Allow2Public, CatId, TvIdx) "
        "VALUES (?, ?, ?, ?, ?, ?, 'C0101', ?)",
        {serial, "REF/" + serial, "TITLE " + serial, "DESC " + serial, owner, isPublic, docKey(n).right(8)});
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {docKey(n), serial, owner});
}

// A media row; bytes only for one stored in the database.
inline void addRow(const QString& serial, int position, const QString& name, bool folder, const QString& type,
                   const QByteArray& bytes = {}, bool copy = false) {
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, COPY, "
        "UserInsert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'X')",
        {serial, QString::number(position), bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes),
         name, folder, type, QStringLiteral("T ") + name, QStringLiteral("D ") + name, QStringLiteral("N ") + name, copy});
}

// A picture in the media folder and its row.
inline void addFileMedia(const QString& serial, int position, const QString& name) {
    QImage img(24, 16, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(position * 60 % 360, 200, 200));
    if (!img.save(ModHeader::ServerMediaPath + name, "PNG"))
        QTest::qFail(qPrintable("cannot write " + name), __FILE__, __LINE__);
    addRow(serial, position, name, true, QStringLiteral("01"));
}

// A text media sealed in the database, as the entry window stores a confidential one.
inline QByteArray plainOf(const QString& name) { return ("the words of " + name).toUtf8(); }
inline void addSealedMedia(const QString& serial, int position, const QString& name) {
    addRow(serial, position, name, false, QStringLiteral("04"), *Cipher::Encrypt(plainOf(name)));
}

struct Archive {
    Fixture fx;
    TestDialogs dialogs;
    TestModal modal;
    TestPopup popup;
    QStringList opened;
    FrmMainData* f = nullptr;

    // Letters (C01) > Incoming (C0101) holding:
    //   R100 (May) three pictures; R200 (Otto) three pictures; R300 (May) no media;
    //   R400 (May) two sealed texts; R500 (Twin) no media; R600 (Otto, public) one picture;
    //   R700 (Eve) two pictures.
    explicit Archive(const QString& level = QStringLiteral("2"), const QString& user = May) {
        Pictures::WriteAll(fx.pictureDir);
        addUser("may", "pw", "2", "MAY", May);
        addUser("otto", "pw", "2", "OTTO", Otto);
        addUser("ada", "pw", "1", "ADA", Ada);
        addUser("eve", "pw", "3", "EVE", Eve);
        addUser("twin", "pw", "3", "MAY", Twin);
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'Letters', 0, ?)", {Ada});
        sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C0101', 'Incoming', 0, ?)", {Ada});
        addDocument("R100", 1, May);
        addDocument("R200", 2, Otto);
        addDocument("R300", 3, May);
        addDocument("R400", 4, May);
        addDocument("R500", 5, Twin);
        addDocument("R600", 6, Otto, true);
        addDocument("R700", 7, Eve);
        for (int k = 1; k <= 3; ++k) {
            addFileMedia("R100", k, QStringLiteral("a%1.png").arg(k));
            addFileMedia("R200", k, QStringLiteral("b%1.png").arg(k));
        }
        addSealedMedia("R400", 1, "s1.txt");
        addSealedMedia("R400", 2, "s2.txt");
        addFileMedia("R600", 1, "c1.png");
        addFileMedia("R700", 1, "e1.png");
        addFileMedia("R700", 2, "e2.png");
        login(level, user);
        Shell::setHandler([this](const QString& path) {
            opened << path;
            return true;
        });
        f = &Form<FrmMainData>();
    }
    ~Archive() { Shell::setHandler(nullptr); }

    static void login(const QString& level, const QString& user) {
        ModHeader::UserLevel = level;
        ModHeader::UserSysId = user;
        if (!ModCopyFolder::MakeTempFolder()) QTest::qFail("cannot make the working folder", __FILE__, __LINE__);
    }

    // The document of tree node n shown, as a click on its node shows it.
    void show(int n) { f->TreeView_NodeClick(f->TreeView->Node(docKey(n))); }
};

inline QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// The media of a document as stored, in position order: "position:name" with "*" for a copy
// and "#" for a row stored in the database.
inline QStringList storedMedia(const QString& serial) {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT tIndex, FileWithExt, Folder, COPY FROM TabSerialNo WHERE SerialNo = ? "
                                    "ORDER BY CAST(tIndex AS INTEGER), rowid",
                                    {serial}))
        out << r.text("tIndex") + ":" + r.text("FileWithExt") + (r.value("COPY").toBool() ? "*" : "") +
                   (r.value("Folder").toBool() ? "" : "#");
    return out;
}

}  // namespace SendKit
