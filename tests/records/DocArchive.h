#pragma once
// Documents, their tree rows and media for the tests of document deletion and the document
// commands, written straight into the fixture's database and media folder.
#include <QDir>
#include <QStringList>

#include "Fixture.h"
#include "Records.h"
#include "core/ModHeader.h"
#include "records/Keys.h"

namespace DocArchive {

inline const QString Cat = QStringLiteral("C01");

// A document of category Cat at position, with its tree row.
inline void addDoc(const QString& serial, int position, const QString& owner = QStringLiteral("OWNER"),
                   bool isPublic = false) {
    sql("INSERT INTO TabMain (SerialNo, Title, UserInsert, Allow2Public, CatId, TvIdx) VALUES (?, 'TITLE', ?, ?, ?, ?)",
        {serial, owner, isPublic, Cat, Keys::TvIdx(position)});
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)", {Keys::DocNodeKey(Cat, position), serial, owner});
}

// The category itself and documents D1..Dn at positions 1..n.
inline void addCategory(int n, const QString& owner = QStringLiteral("OWNER")) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, 'LETTERS', 0, ?)", {Cat, owner});
    for (int k = 1; k <= n; ++k) addDoc(QStringLiteral("D%1").arg(k), k, owner);
}

// A media row; a file-stored one that is not a copy gets its file in the media folder.
inline void addMedia(const QString& serial, int position, const QString& name, bool folder, bool copy = false,
                     const QByteArray& bytes = QByteArray("BYTES")) {
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, COPY, "
        "UserInsert) VALUES (?, ?, ?, ?, ?, '04', 'T', 'D', 'N', ?, 'OWNER')",
        {serial, QString::number(position), folder ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes), name,
         folder, copy});
    if (folder && !copy) writeFile(ModHeader::ServerMediaPath + name, bytes);
}

// "serial@TvIdx" of the category's documents, and "tvid=text" of its document tree rows, in
// position order.
inline QStringList positions() {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT SerialNo, TvIdx FROM TabMain WHERE CatId = ? ORDER BY TvIdx", {Cat}))
        out << r.text("SerialNo") + "@" + r.text("TvIdx");
    return out;
}
inline QStringList treeKeys() {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT tvid, tExt FROM TabTV WHERE Rec = 1 ORDER BY tvid")) out << r.text("tvid") + "=" + r.text("tExt");
    return out;
}
inline QStringList mediaOf(const QString& serial) {
    QStringList out;
    for (const Db::Row& r : sqlRows("SELECT FileWithExt FROM TabSerialNo WHERE SerialNo = ? ORDER BY rowid", {serial}))
        out << r.text("FileWithExt");
    return out;
}
inline QStringList mediaFiles() { return QDir(ModHeader::ServerMediaPath).entryList(QDir::Files, QDir::Name); }

// Everything a deletion may change: the three tables and the media folder.
inline QStringList snapshot() {
    QStringList out;
    for (const char* q : {"SELECT rowid, SerialNo, CatId, TvIdx FROM TabMain ORDER BY rowid",
                          "SELECT rowid, tvid, tExt, Rec FROM TabTV ORDER BY rowid",
                          "SELECT rowid, SerialNo, tIndex, FileWithExt, Folder, COPY FROM TabSerialNo ORDER BY rowid"})
        for (const Db::Row& r : sqlRows(QString::fromLatin1(q))) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i) cells << r.value(i).toString();
            out << cells.join('|');
        }
    return out << mediaFiles();
}

inline QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

}  // namespace DocArchive
