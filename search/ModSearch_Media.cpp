// The media search's queries: the statement a search case selects, and its hits loaded into the
// catalogue window's media list and strip state.
#include <QSet>
#include <cmath>

#include "catalogue/FrmMainData.h"
#include "core/ErrNo.h"
#include "core/FrmLoad.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "core/SafeName.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ProgressPace.h"
#include "records/ModCUT.h"
#include "search/ModSearch.h"

namespace ModSearch {

namespace {

const QString TagAll = QStringLiteral("ModSearch: SetSearchMedia");
const QString TagOwned = QStringLiteral("ModSearch: SetSearchMedia_Owned");
const QString MsgNoMatch = QStringLiteral("No Matching Queries!");
const QString MsgFailed = QStringLiteral("Media Search Failed ! Please Try Again !");
const QString PanelNoMatch = QStringLiteral("No Matching Queries");
const QString PanelCount = QStringLiteral("Total Searched Media : ");

constexpr int FirstCase = 1;
constexpr int LastCase = 14;

// The name a database-stored hit is extracted under: its stored name, unless a hit stored as a
// file has that name (its working copy is made under it when opened) or an earlier hit's copy
// took it; then "name (2).ext", "name (3).ext", ... whichever no hit holds. Names compare
// without case, as the database compares them.
class LocalNames {
public:
    explicit LocalNames(const Db::Rows& rows) {
        for (const Db::Row& r : rows) {
            const QString name = r.text("FileWithExt").toLower();
            stored.insert(name);
            if (r.value("Folder").toBool()) taken.insert(name);
        }
    }
    QString next(const Db::Row& r) {
        const QString name = r.text("FileWithExt");
        QString local = name;
        if (taken.contains(local.toLower())) {
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            const QString base = dot > 0 ? name.left(dot) : name;
            const QString ext = dot > 0 ? name.mid(dot) : QString();
            for (int k = 2;; ++k) {
                local = base + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')') + ext;
                if (!taken.contains(local.toLower()) && !stored.contains(local.toLower())) break;
            }
        }
        taken.insert(local.toLower());
        return local;
    }

private:
    QSet<QString> stored;   // every hit's stored name
    QSet<QString> taken;    // names a working copy has or will have
};

// No hits to show: nothing of an earlier search or document stays in the strip.
void showNothing(FrmMainData& f) {
    f.ClearThumCUT();
    f.Label3->clear();
    ModHeader::MediaCount = 0;
}

// A search that failed shows no hits, a count of 0, and tells the user (it has been logged).
void showFailed(FrmMainData& f) {
    showNothing(f);
    f.Bar->Panels(2).setText(PanelCount + QLatin1Char('0'));
    Dlg::MsgBox(MsgFailed, Dlg::vbInformation | Dlg::vbOKOnly);
}

void run(const QString& typeCode, bool owned) {
    using namespace ModHeader;
    const QString& tag = owned ? TagOwned : TagAll;
    // Whatever happens below, no earlier search's or document's media count as this search's.
    SearchCount = 0;
    MediaRecCount = 0;
    ThumArr.assign(1, ThumRec());
    FrmMainData& f = Form<FrmMainData>();

    const auto statement = MediaSearchStatement(typeCode, owned);
    if (!statement) {
        ModErrLog::CheckDatabase(ErrNo::InvalidCall, QStringLiteral("No media search to run: case %1").arg(SearchCase), tag);
        showNothing(f);
        return;
    }
    // One connection for the search and the hits' stored bytes: a connection of its own for
    // each stored hit cost more than reading its bytes.
    std::optional<Db::Session> s;
    Db::Result rows;
    // The please-wait window answers the click before the statement runs: a keyword reads
    // every media row, which takes a noticeable moment on a large archive.
    FrmLoad::Display([&] {
        s.emplace();
        rows = s->query(statement->sql, statement->params);
    });
    if (!rows) {
        ModErrLog::CheckDatabase(*s, tag);
        s.reset();   // no message is shown with a connection open
        return showFailed(f);
    }
    const int n = int(rows->size());
    if (n == 0) {
        s.reset();
        showNothing(f);
        Dlg::MsgBox(MsgNoMatch, Dlg::vbInformation | Dlg::vbOKOnly);
        f.Bar->Panels(2).setText(PanelNoMatch);
        return;
    }

    f.ProgBar->show();
    f.ProgBar->setValue(0);
    f.List1->Clear();
    f.List2->Clear();
    ThumArr.reserve(n + 1);
    LocalNames names(*rows);
    QvProgressPace bar(f.ProgBar);
    int loaded = 0;
    for (const Db::Row& r : *rows) {
        ThumRec item;
        // A row that cannot be loaded ends the list before it: the hits before it stay and
        // are counted. One whose stored name no file can have is a hit all the same (logged,
        // never opened).
        const QString local = r.value("Folder").toBool() ? r.text("FileWithExt") : names.next(r);
        if (const auto failure = ModCUT::LoadThumRec(*s, r, local, item)) {
            ModErrLog::CheckDatabase(failure->number, failure->text, tag);
            if (item.NameFault.isEmpty()) {
                if (loaded > 0) bar.set(int(std::lround(ModCUT::LoadProgress(loaded + 1, n))), true);
                break;
            }
        }
        ThumArr.push_back(item);
        ++loaded;
        // The bar runs one hit ahead, as it always has: full at the last but one.
        bar.set(int(std::lround(ModCUT::LoadProgress(loaded + 1, n))), loaded == n);
    }
    s.reset();   // no message is shown with a connection open
    if (loaded == 0) return showFailed(f);
    MediaRecCount = loaded;
    SearchCount = loaded;
    f.Label3->setText(QString::number(loaded));
    f.Bar->Panels(2).setText(PanelCount + QString::number(loaded));
    f.SrcMode();
}

}  // namespace

std::optional<MediaStatement> MediaSearchStatement(const QString& MediaTypeCode, bool owned) {
    using namespace ModHeader;
    if (SearchCase < FirstCase || SearchCase > LastCase) return std::nullopt;
    const bool keyword = SearchCase % 2 == 0;
    const bool oneType = SearchCase != 1 && (!keyword || MediaTypeCode != QLatin1String("00"));
    // The hits are found on the owner-and-keyword index alone; only they are then read from the
    // table, so rows that are no hit never have their stored bytes read past.
    QStringList where;
    QVariantList params;
    if (keyword) {
        where << QStringLiteral("(k.FileWithExt LIKE ? ESCAPE '\\' OR k.Title LIKE ? ESCAPE '\\' OR "
                                "k.tDesc LIKE ? ESCAPE '\\' OR k.Note LIKE ? ESCAPE '\\')");
        const QString p = Db::KeywordLike(MediaKeyword);
        params << p << p << p << p;
    }
    if (oneType) {
        where << QStringLiteral("k.MediaiD = ?");
        params << MediaTypeCode;
    }
    if (owned) {
        where << QStringLiteral("k.UserInsert = ?");
        params << UserSysId;
    }
    QString sql = QStringLiteral(
        "SELECT s.rowid, s.SerialNo, s.tIndex, s.FileWithExt, s.Folder, s.MediaiD, s.Title, s.tDesc, s.Note, s.COPY "
        "FROM TabSerialNo s WHERE s.rowid IN (SELECT k.rowid FROM TabSerialNo k");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QLatin1Char(')');
    // Only media of documents the user may view, judged from the document's own row.
    if (!Rights::IsAdmin()) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM TabMain m WHERE m.SerialNo = s.SerialNo AND "
                              "(m.UserInsert = ? OR m.Allow2Public = 1))");
        params << UserSysId;
    }
    sql += QStringLiteral(" ORDER BY s.SerialNo, CAST(s.tIndex AS INTEGER), s.rowid");
    return MediaStatement{sql, params};
}

void SetSearchMedia(const QString& MediaTypeCode) { run(MediaTypeCode, false); }
void SetSearchMedia_Owned(const QString& MediaTypeCode) { run(MediaTypeCode, true); }

}  // namespace ModSearch

