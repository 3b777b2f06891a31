#include "catalogue/ModTV.h"

#include <QTreeWidget>

#include "catalogue/FrmMainData.h"
#include "catalogue/ModHeaderImgTV.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/Db.h"
#include "records/NoCurrentRow.h"

namespace ModTV {

namespace {

// A row is the user's own only when a user is logged in: the comparison is exact.
bool isOwn(const QString& userInsert) {
    return !ModHeader::UserSysId.isEmpty() && userInsert == ModHeader::UserSysId;
}

// The key of the node a TabTV row hangs under, or "" when the row has none. Keys of up to five
// characters hang under the most recent level-1 key (that is how the tree was always built,
// even when their own level-1 row is missing); longer ones under their own leading characters: a
// category loses its last two digits, a document its eight-digit position.
QString parentKey(const QString& key, bool isDocument, const QString& lastLevelOne) {
    if (key.size() <= 5) return lastLevelOne;
    const int cut = isDocument ? 8 : 2;
    return key.size() > cut ? key.left(key.size() - cut) : QString();
}

QvTreeError addSearchHit(const QString& text, const QString& key, int image, bool bringIntoView = true) {
    QvTreeView* tv = Form<FrmMainData>().TreeView;
    QvNode node = tv->Nodes.Add(SearchKey, key, text, image);
    if (!node) return tv->Nodes.LastError();
    if (bringIntoView) node.EnsureVisible();
    return {};
}

}  // namespace

void FormTree() { FormTree(Form<FrmMainData>().TreeView, false, QStringLiteral("ModTV: FormTree")); }

void FormTree(QvTreeView* tv, bool namesAsStored, const QString& tag) {
    QTreeWidget* view = tv->widget();
    // The whole tree is laid out once, at the end, instead of after every node; the nodes are
    // made apart from the view and joined to it in one step. Room for the documents and about
    // one category in sixteen is taken at once rather than grown row by row.
    view->setUpdatesEnabled(false);
    tv->Nodes.BeginBatch(qsizetype(ModHeader::TotalDocs) + ModHeader::TotalDocs / 16 + 64);
    QvNode root = tv->Nodes.Add(QString(), RootKey, RootText, ImgCategory);

    QString lastLevelOne;
    QvTreeError failed;
    Db::Session s;
    // tvid is unique, so its index gives the order without a sort of the statement's own.
    const bool ran = s.ok() && s.each("SELECT tvid, tExt, Rec, UserInsert FROM TabTV ORDER BY tvid", {},
                                      [&](const Db::Row& r) {
                                          const QString key = r.value(0).toString();
                                          const QString text = r.value(1).toString();
                                          const bool isDocument = r.value(2).toInt() != 0;
                                          ModHeader::RowUserInsert = r.value(3).toString();
                                          if (key.size() == 3) {
                                              if (!tv->Nodes.Add(RootKey, key, text, ImgCategory)) {
                                                  failed = tv->Nodes.LastError();
                                                  return false;
                                              }
                                              lastLevelOne = key;
                                              return true;
                                          }
                                          const QString parent = parentKey(key, isDocument, lastLevelOne);
                                          const int image = !isDocument ? ImgCategory
                                                            : isOwn(ModHeader::RowUserInsert) ? ImgOwnDocument
                                                                                             : ImgOtherDocument;
                                          // A row without a parent would otherwise become a
                                          // top-level node.
                                          if (parent.isEmpty()) {
                                              failed = {QvErrNodeNotFound, QStringLiteral("Element not found")};
                                              return false;
                                          }
                                          // An already upper-case text is shared, not copied.
                                          if (!tv->Nodes.Add(parent, key, namesAsStored ? text : text.toUpper(), image)) {
                                              failed = tv->Nodes.LastError();
                                              return false;
                                          }
                                          return true;
                                      });
    tv->Nodes.EndBatch();
    root.setExpanded(true);
    view->setUpdatesEnabled(true);
    if (!ran)
        ModErrLog::CheckDatabase(s, tag);
    else if (failed.number)
        ModErrLog::CheckDatabase(failed.number, failed.description, tag);
}

bool ChkRecTv(const QString& key) {
    Db::Session s;
    const auto rows = s.query("SELECT Rec FROM TabTV WHERE tvid = ?", {key});
    if (!rows) {
        ModErrLog::CheckDatabase(s, "ModTV: ChkRecTv");
        return false;
    }
    if (rows->empty()) {
        NoCurrentRow::Log("ModTV: ChkRecTv");
        return false;
    }
    return rows->front().value(0).toInt() != 0;
}

void StrManipulate(const QString& key) {
    QString name;
    {
        Db::Session s;
        const auto rows = s.query("SELECT tExt FROM TabTV WHERE tvid = ?", {key});
        if (!rows) {
            ModErrLog::CheckDatabase(s, "ModTV: StrManipulate");
            return;
        }
        if (rows->empty()) {
            NoCurrentRow::Log("ModTV: StrManipulate");
            return;
        }
        name = rows->front().text("tExt");
    }
    QLineEdit* box = ModHeader::AddDocMode ? Form<FrmNew>().CmbType : Form<FrmMainData>().LstType;
    box->setText(box->text() + name + QLatin1Char('\\'));
}

void SetImageTV() {
    FrmMainData& f = Form<FrmMainData>();
    QvImageList* icons = f.ilSmallIcons;
    DressTree(f.TreeView, icons, {"Many.gif", "rcnew.gif", "REFBAR.ico", "4.gif", "searchjob.gif"});
    // The tree's identity for the code that records it; the calls below take the tree itself.
    ModHeader::TVhWnd = reinterpret_cast<qintptr>(f.TreeView);
    ModHeaderImgTV::SetTVImageList(f.TreeView, icons, ModHeaderImgTV::TVSIL_STATE);
}

void DressTree(QvTreeView* tree, QvImageList* icons, std::initializer_list<const char*> iconFiles) {
    icons->Clear();
    icons->setImageHeight(16);
    icons->setImageWidth(16);
    for (const char* name : iconFiles) icons->Add(ModHeader::TVImagePath + QLatin1String(name));

    tree->setImageList(icons);
    QTreeWidget* view = tree->widget();
    view->setIndentation(19);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);   // labels are edited by command only
    view->setRootIsDecorated(true);                              // lines and +/- from the root on
}

QvTreeError AddChildTVSearch(const QString& text, const QString& key, bool bringIntoView) {
    return addSearchHit(text, key, isOwn(ModHeader::SearchRowUserInsert) ? ImgOwnDocument : ImgOtherDocument,
                        bringIntoView);
}

QvTreeError AddChildTVSearchMedia(const QString& text, const QString& key) {
    return addSearchHit(text, key, ImgMediaHit);
}

void KiraKeratan() {
    Db::Session s;
    const auto count = s.scalar("SELECT COUNT(*) FROM TabMain");
    if (!count) {
        ModErrLog::CheckDatabase(s, "ModTV: KiraKeratan");
        return;
    }
    ModHeader::TotalDocs = count->toInt();
    Form<FrmMainData>().Bar->Panels(2).setText(QStringLiteral("Total Document : ") +
                                                QString::number(ModHeader::TotalDocs));
}

}  // namespace ModTV
