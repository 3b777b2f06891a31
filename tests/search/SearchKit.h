#pragma once
// What the document search's tests share: a small archive of two users, categories on three
// levels, three document types and four documents with their dates; the catalogue window and
// the search window as the user has them; and the hits as the catalogue tree shows them.
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "search/FrmSearch.h"

namespace SearchKit {

inline const QString Me = QStringLiteral("NO05-09-0714-30-15");
inline const QString Other = QStringLiteral("AD01-01-0709-00-00");

inline void tv(const QString& key, const QString& text, bool document = false, const QString& owner = Me) {
    sql("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)", {key, text, document, owner});
}

struct Doc {
    QString serial, catId, title, desc, noRuj, sourceId, dateInsert, materialDate, owner;
};

inline void document(const Doc& d, int position) {
    const QString idx = QStringLiteral("%1").arg(position, 8, 10, QLatin1Char('0'));
    sql("INSERT INTO TabMain (SerialNo, Title, tDesc, NoRuj, SourceId, DateInsert, MaterialDate, UserInsert, "
        "Allow2Public, CatId, TvIdx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
        {d.serial, d.title, d.desc, d.noRuj, d.sourceId, d.dateInsert, d.materialDate, d.owner, d.catId, idx});
    tv(d.catId + idx, d.serial, true, d.owner);
}

// Categories C01 "Letters" > C0101 "Incoming", C0102 "Outgoing" > C010203 "Urgent", and C02
// "Reports"; types ACT, LETTER, MEMO; documents (added out of SerialNo order):
//   R2   C010203  MEMO    filed 2008-02-01, catalog 2007-06-30, mine   "Minutes" / "it's a quote"
//   A1   C01      MEMO    filed 2008-01-10, catalog 2007-05-01, mine   "XABY"
//   R10  C0101    LETTER  filed 2008-01-31, catalog 2007-06-15, other  NoRuj "K-77", "Tender"
//   B5   C02      LETTER  filed 2008-03-01, catalog 2007-07-01, other  "Sale 50% off" / "under_score"
// The user is logged in as Me, an end user.
inline void archive(const Fixture& fx) {
    Pictures::WriteAll(fx.pictureDir);
    sql("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES ('M_10-00-00', 'MEMO', ''), "
        "('L_10-00-01', 'LETTER', ''), ('A_10-00-03', 'ACT', '')");
    addUser("nora", "pw", "3", "NORA", Me);
    addUser("adam", "pw", "1", "ADAM", Other);
    tv("C01", "Letters");
    tv("C0101", "Incoming");
    tv("C0102", "Outgoing");
    tv("C010203", "Urgent");
    tv("C02", "Reports");
    document({"R2", "C010203", "Minutes", "it's a quote", "N-2", "M_10-00-00", "2008-02-01", "2007-06-30", Me}, 1);
    document({"A1", "C01", "XABY", "first", "N-1", "M_10-00-00", "2008-01-10", "2007-05-01", Me}, 1);
    document({"R10", "C0101", "Tender", "roof", "K-77", "L_10-00-01", "2008-01-31", "2007-06-15", Other}, 1);
    document({"B5", "C02", "Sale 50% off", "under_score", "Q-1", "L_10-00-01", "2008-03-01", "2007-07-01", Other}, 1);
    ModHeader::UserLevel = QStringLiteral("3");
    ModHeader::UserSysId = Me;
    ModHeader::UserName = QStringLiteral("NORA");
    if (!ModCopyFolder::MakeTempFolder()) QTest::qFail("cannot make the working folder", __FILE__, __LINE__);
}

// The catalogue window, then the search window shown over it.
inline FrmSearch& open() {
    Form<FrmMainData>();
    return Form<FrmSearch>();
}

// The hits under "S" as "serial:image", in the order shown; empty when there is no "S".
inline QStringList hits() {
    QvNode root = Form<FrmMainData>().TreeView->Node(QStringLiteral("S"));
    QStringList out;
    for (int i = 1; i <= root.Children(); ++i)
        out << QStringLiteral("%1:%2").arg(root.Child(i).Text()).arg(root.Child(i).Image());
    return out;
}
inline QStringList hitSerials() {
    QStringList out;
    for (const QString& h : hits()) out << h.section(':', 0, 0);
    return out;
}

inline QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

}  // namespace SearchKit
