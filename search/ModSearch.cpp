#include "search/ModSearch.h"

#include <QTreeWidget>

#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/Conv.h"
#include "core/ErrNo.h"
#include "core/LoggedRow.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "records/CatPath.h"
#include "search/FrmSearch.h"

namespace ModSearch {

namespace {
// A document's tree key is its category key followed by its eight-digit position.
constexpr int PositionDigits = 8;

const QString SearchRootText = QStringLiteral("  SEARCHED DOCUMENT");
const QString MsgSearchFailed = QStringLiteral("Search Failed !");

// The inputs each case number searches by.
enum Input { Keyword = 1, Category = 2, Type = 4, Dates = 8 };
int inputsOf(int searchCase) {
    switch (searchCase) {
    case 1: return Keyword;
    case 2: return Category;
    case 3: return Type;
    case 5: return Dates;
    case 6: return Keyword | Category;
    case 9: return Keyword | Dates;
    case 11: return Category | Dates;
    case 12: return Keyword | Category | Dates;
    case 13: return Keyword | Type;
    case 14: return Category | Type;
    case 16: return Type | Dates;
    case 18: return Keyword | Category | Type;
    case 21: return Keyword | Type | Dates;
    case 23: return Category | Type | Dates;
    case 24: return Keyword | Category | Type | Dates;
    default: return 0;
    }
}

// Tells the user, after logging, that the search did not run to its end. Nothing of it stays
// in the catalogue tree.
void searchFailed(qint64 number, const QString& text, const QString& tag) {
    ModErrLog::CheckDatabase(number, text, tag);
    Dlg::MsgBox(MsgSearchFailed, Dlg::vbInformation | Dlg::vbOKOnly);
}

// Runs the search of the window's inputs and lists its hits in the catalogue window.
void runDocumentSearch(bool catalogDate, bool owned, const QString& procedure) {
    using namespace ModHeader;
    const QString tag = QStringLiteral("ModSearch: ") + procedure;
    SearchCount = 0;
    FrmSearch& w = Form<FrmSearch>();
    DocumentSearch in;
    in.searchCase = SearchCase;
    in.catalogDate = catalogDate;
    in.owned = owned;
    in.keyword = w.TxtKey->text();
    in.categoryText = w.CmbType->text();
    in.categoryKey = w.SearchNodeKey;
    in.sourceId = w.LstSourceId->Text();
    in.start = catalogDate ? MaterialDateStart : DateInsertStart;
    in.end = catalogDate ? MaterialDateEnd : DateInsertEnd;
    in.owner = UserSysId;
    QString why;
    const auto statement = DocumentStatement(in, &why);
    if (!statement) {
        ModErrLog::CheckDatabase(ErrNo::InvalidCall, why, tag);
        return;
    }

    Db::Rows hits;
    {
        Db::Session s;
        auto rows = s.query(statement->sql, statement->params);
        if (!rows) {
            searchFailed(s.errorNumber(), s.errorText(), tag);
            return;
        }
        hits = std::move(*rows);
    }

    FrmMainData& f = Form<FrmMainData>();
    if (hits.empty()) {
        Dlg::MsgBox(catalogDate ? QStringLiteral("Data Does Not Exist!") : QStringLiteral("Data Does Not Exist !"),
                    Dlg::vbInformation | Dlg::vbOKOnly);
        f.Bar->Panels(2).setText(QStringLiteral("Data Does Not Exist in the Database"));
        SearchCount = 0;
        return;
    }

    QvTreeView* tree = f.TreeView;
    // The view paints once, after the last hit, instead of after every one.
    tree->widget()->setUpdatesEnabled(false);
    QvTreeError failed;
    if (!tree->Nodes.Add(QString(), ModTV::SearchKey, SearchRootText, ModTV::ImgSearchRoot)) {
        failed = tree->Nodes.LastError();
    } else {
        f.List1->Clear();
        f.List2->Clear();
        QString lastKey;
        for (const Db::Row& r : hits) {
            const QString serialNo = r.value(0).toString();
            lastKey = ModTV::SearchKey + serialNo;
            SearchRowUserInsert = r.value(1).toString();
            // Bringing every hit into view would lay the tree out again after each one:
            // the hits share one parent, so the last one brings them all into view.
            failed = ModTV::AddChildTVSearch(serialNo, lastKey, false);
            SearchRowUserInsert.clear();
            if (failed.number) break;
        }
        if (failed.number)
            tree->Nodes.Remove(ModTV::SearchKey);
        else
            tree->Node(lastKey).EnsureVisible();
    }
    tree->widget()->setUpdatesEnabled(true);
    if (failed.number) {
        searchFailed(failed.number, failed.description, tag);
        return;
    }

    SearchCount = int(hits.size());
    if (catalogDate)
        f.Bar->Panels(2).setText(QStringLiteral("Total Searched Document : ") + QString::number(SearchCount));
    f.SrcMode();
}

}  // namespace

void CariParents(const QString& SerialNo) {
    // Only a document row: a category may carry the same text as a serial number.
    const auto row = LoggedRow("SELECT tvid FROM TabTV WHERE tExt = ? AND Rec = 1 ORDER BY rowid LIMIT 1", {SerialNo},
                               QStringLiteral("ModSearch: CariParents"));
    if (!row) return;
    const QString tvid = row->text("tvid");
    const QString category = tvid.left(qMax(0, int(tvid.size()) - PositionDigits));
    Form<FrmMainData>().LstType->clear();
    for (int k = 3; k <= category.size(); k += 2) ModTV::StrManipulate(category.left(k));
}

void StrManipulateSearch(const QString& key) {
    const auto level = CatPath::Level(key, QStringLiteral("ModSearch: StrManipulateSearch"));
    if (!level) return;
    QLineEdit* box = Form<FrmSearch>().CmbType;
    box->setText(CatPath::Add(box->text(), *level));
}

std::optional<Statement> DocumentStatement(const DocumentSearch& in, QString* why) {
    const int inputs = inputsOf(in.searchCase);
    if (!inputs) {
        if (why) *why = QStringLiteral("No document search has the case number %1").arg(in.searchCase);
        return std::nullopt;
    }
    QStringList conditions;
    Statement st;
    if (inputs & Keyword) {
        // The typed text keeps "%" and "_" as wildcards; a backslash is itself on both engines.
        const QString pattern = Db::KeywordLike(in.keyword);
        conditions << QStringLiteral("(NoRuj LIKE ? ESCAPE '\\' OR Title LIKE ? ESCAPE '\\' OR tDesc LIKE ? ESCAPE '\\')");
        st.params << pattern << pattern << pattern;
    }
    // Both bracketed texts stand for every category: no condition.
    if ((inputs & Category) && in.categoryText != FrmSearch::AllCategoriesOpened &&
        in.categoryText != FrmSearch::AllCategoriesClicked) {
        // The category and every category below it: their keys begin with its key.
        conditions << QStringLiteral("CatId LIKE ? ESCAPE '\\'");
        st.params << Db::EscapeLike(in.categoryKey) + QLatin1Char('%');
    }
    if (inputs & Type) {
        conditions << QStringLiteral("SourceId = ?");
        st.params << in.sourceId;
    }
    if (inputs & Dates) {
        const QDate start = Conv::ToDate(in.start);
        const QDate end = Conv::ToDate(in.end);
        if (!start.isValid() || !end.isValid()) {
            if (why)
                *why = QStringLiteral("The date interval \"%1\" to \"%2\" names no dates").arg(in.start, in.end);
            return std::nullopt;
        }
        conditions << (in.catalogDate ? QStringLiteral("MaterialDate BETWEEN ? AND ?")
                                      : QStringLiteral("DateInsert BETWEEN ? AND ?"));
        st.params << Conv::DateParam(start) << Conv::DateParam(end);
    }
    if (in.owned) {
        conditions << QStringLiteral("UserInsert = ?");
        st.params << in.owner;
    }
    st.sql = QStringLiteral("SELECT SerialNo, UserInsert FROM TabMain");
    if (!conditions.isEmpty()) st.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    st.sql += QStringLiteral(" ORDER BY SerialNo");
    return st;
}

void SetSearchKeratan() { runDocumentSearch(false, false, QStringLiteral("SetSearchKeratan")); }
void SetSearchKeratan_Owned() { runDocumentSearch(false, true, QStringLiteral("SetSearchKeratan_Owned")); }
void SetSearchCatalog() { runDocumentSearch(true, false, QStringLiteral("SetSearchCatalog")); }
void SetSearchCatalog_Owned() { runDocumentSearch(true, true, QStringLiteral("SetSearchCatalog_Owned")); }

}  // namespace ModSearch
