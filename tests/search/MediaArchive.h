#pragma once
// A small archive for the media search: two users, a category, a private document of each and
// a public one of the other user, media of every type (file-stored and database-stored, sealed),
// positions 9 and 10, and a sent copy without UserInsert that keeps its original's name.
//
//   A-PRIV (Me, private)     9 a9.jpg 01 file     "Harbour View"   UserInsert Me
//                           10 a10.avi 02 db       "clip"           UserInsert Me
//   B-PUB (Other, public)    1 b1.mp3 03 file     desc "minutes of MEETING"  Other
//                            2 b2.txt 04 db       note "budget"    Other
//                            3 a10.avi 02 db COPY  (sent copy)      no UserInsert
//   C-PRIV (Other, private)  1 c1.html 05 db                        Other
//                            2 c2.bin 06 file                       Me
#include <QDir>
#include <QFile>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "assets/Pictures.h"
#include "core/ModHeader.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"

namespace MediaArchive {

inline const QString Me = "NO05-09-0714-30-15";
inline const QString Other = "AD01-01-0709-00-00";
inline const QString Third = "ZU02-02-0710-00-00";

inline const QByteArray A10Bytes = "the original clip's bytes";
inline const QByteArray CopyBytes = "the sent copy's own bytes";
inline const QByteArray B2Bytes = "budget text";
inline const QByteArray C1Bytes = "<html>private</html>";

struct MediaRow {
    QString serial, index, name;
    bool folder;
    QString type, title, desc, note;
    QByteArray plain;     // database-stored: sealed into FileName
    QString owner;        // UserInsert; empty: NULL
    bool copy = false;
};

inline void addMedia(const MediaRow& m) {
    QVariant blob(QMetaType(QMetaType::QByteArray));
    if (!m.folder) blob = Cipher::Encrypt(m.plain).value_or(QByteArray());
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, COPY, "
        "UserInsert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {m.serial, m.index, blob, m.name, m.folder, m.type, m.title, m.desc, m.note, m.copy,
         m.owner.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m.owner)});
    if (m.folder) writeFile(ModHeader::ServerMediaPath + m.name, "file " + m.name.toUtf8());
}

inline void addDocument(const QString& serial, const QString& tvIdx, const QString& owner, bool isPublic) {
    sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'TENDER', ?, ?, 'C0101', ?)",
        {serial, owner, isPublic, tvIdx});
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {"C0101" + tvIdx, serial, owner});
}

// Fills the fixture's database and folders; the user is Me, an end user.
inline void fill(const Fixture& fx) {
    Pictures::WriteAll(fx.pictureDir);
    QDir().mkpath(ModHeader::TempDir);
    addUser("nora", "pw", "3", "NORA", Me);
    addUser("adam", "pw", "3", "ADAM", Other);
    addUser("zul", "pw", "3", "ZUL", Third);
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES ('C01', 'LETTERS', 0, ?), ('C0101', 'INCOMING', 0, ?)",
        {Me, Me});
    addDocument("A-PRIV", "00000001", Me, false);
    addDocument("B-PUB", "00000002", Other, true);
    addDocument("C-PRIV", "00000003", Other, false);
    addMedia({"A-PRIV", "10", "a10.avi", false, "02", "clip", "", "", A10Bytes, Me});
    addMedia({"A-PRIV", "9", "a9.jpg", true, "01", "Harbour View", "", "", {}, Me});
    addMedia({"B-PUB", "1", "b1.mp3", true, "03", "", "minutes of MEETING", "", {}, Other});
    addMedia({"B-PUB", "2", "b2.txt", false, "04", "", "", "budget", B2Bytes, Other});
    addMedia({"B-PUB", "3", "a10.avi", false, "02", "clip", "", "", CopyBytes, QString(), true});
    addMedia({"C-PRIV", "1", "c1.html", false, "05", "", "", "", C1Bytes, Other});
    addMedia({"C-PRIV", "2", "c2.bin", true, "06", "", "", "", {}, Me});
    ModHeader::UserLevel = "3";
    ModHeader::UserSysId = Me;
}

// ThumArr as "SERIAL/position" joined by ",".
inline QString hits() {
    QStringList out;
    for (size_t k = 1; k < ModHeader::ThumArr.size(); ++k)
        out << ModHeader::ThumArr[k].SerialNo + "/" + ModHeader::ThumArr[k].tIndex;
    return out.join(',');
}

inline QStringList workingFiles() { return QDir(ModHeader::TempDir).entryList(QDir::Files, QDir::Name); }

inline QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

}  // namespace MediaArchive
