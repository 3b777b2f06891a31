#include "catalogue/ModTV.h"

#include <QTreeWidget>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "catalogue/FrmMainData.h"
#include "catalogue/ModHeaderImgTV.h"
#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/Db.h"
#include "records/CatPath.h"

namespace ModTV {

namespace {

std::function<void()>& betweenBlocks() {
    static std::function<void()> fn;
    return fn;
}

// A row is the user's own only when a user is logged in: the comparison is exact.
bool isOwn(const QString& me, const QString& userInsert) { return !me.isEmpty() && userInsert == me; }

// The key of the node a TabTV row hangs under, or "" when the row has none. Keys of up to five
// characters hang under the most recent level-1 key (that is how the tree was always built,
// even when their own level-1 row is missing); longer ones under their own leading characters: a
// category loses its last two digits, a document its eight-digit position.
QStringView parentKey(const QString& key, bool isDocument, const QString& lastLevelOne) {
    if (key.size() <= 5) return lastLevelOne;
    const int cut = isDocument ? 8 : 2;
    return key.size() > cut ? QStringView(key).left(key.size() - cut) : QStringView();
}

// Blocks of rows handed from one thread to the next, at most MaxBlocks of them waiting, so that
// a giver ahead of its taker holds a bounded number of rows.
template <class Row> class Handoff {
public:
    static constexpr size_t BlockRows = 4096;
    static constexpr size_t MaxBlocks = 8;

    // The giver: waits for room and hands block over, leaving it empty; false once the taker
    // wants no more.
    bool give(std::vector<Row>& block) {
        {
            std::unique_lock lock(m);
            changed.wait(lock, [&] { return stopped || blocks.size() < MaxBlocks; });
            if (stopped) return false;
            blocks.push_back(std::move(block));
            changed.notify_all();
        }
        block = std::vector<Row>();
        block.reserve(BlockRows);
        return true;
    }
    // The giver has no more (after handing over what it has).
    void close() {
        std::unique_lock lock(m);
        closed = true;
        changed.notify_all();
    }
    // The taker: waits for the next block; false when the giver closed and none is left.
    bool take(std::vector<Row>& block) {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return closed || !blocks.empty(); });
        if (blocks.empty()) return false;
        block = std::move(blocks.front());
        blocks.pop_front();
        changed.notify_all();
        return true;
    }
    // The taker wants no more: the giver's next give() fails.
    void stop() {
        std::unique_lock lock(m);
        stopped = true;
        changed.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable changed;
    std::deque<std::vector<Row>> blocks;
    bool closed = false;
    bool stopped = false;
};

// A TabTV row as read.
struct StoredRow {
    QString key;
    QString text;
    QString userInsert;
    bool isDocument = false;
};

// A TabTV row with its node made.
struct TvRow {
    QString key;
    QString userInsert;
    bool isDocument = false;
    QvLooseNode node;
};

// Reads TabTV in key order on one thread and makes each row's node on another (level 1 names as
// stored, deeper ones upper-cased unless namesAsStored; the image by kind and owner), while
// take() puts the nodes already made into the tree on the calling thread: each stage works on
// blocks of rows the one before it has finished. take() returns false to stop. The reading
// thread opens, uses and closes its own connection; both threads are done before this returns.
// The database failure when the rows could not all be read, else nullopt.
std::optional<Db::Error> readTree(bool namesAsStored, const std::function<bool(TvRow&)>& take) {
    const QString me = ModHeader::UserSysId;
    Handoff<StoredRow> read;
    Handoff<TvRow> made;
    std::optional<Db::Error> failure;

    std::thread reader([&] {
        std::vector<StoredRow> block;
        block.reserve(read.BlockRows);
        {
            Db::Session s;
            // One short statement per block, each starting after the last key read, so that no
            // statement stays open while the other stages work (an open one would make every other
            // workstation's commit wait). tvid is unique, so its index gives the order and the place
            // to start without a sort of the statement's own. A row changed between two blocks is
            // shown as its own block found it.
            std::optional<QString> lastKey;
            bool more = s.ok();
            if (!more) failure = s.error();
            while (more) {
                QVariantList params;
                if (lastKey) params << *lastKey;
                params << qint64(read.BlockRows);
                const bool ran = s.each(QStringLiteral("SELECT tvid, tExt, Rec, UserInsert FROM TabTV %1ORDER BY tvid LIMIT ?")
                                            .arg(lastKey ? QStringLiteral("WHERE tvid > ? ") : QString()),
                                        params, [&](const Db::Row& r) {
                                            block.push_back({r.value(0).toString(), r.value(1).toString(),
                                                             r.value(3).toString(), r.value(2).toInt() != 0});
                                            return true;
                                        });
                if (!ran) {
                    failure = s.error();
                    break;
                }
                more = block.size() == read.BlockRows;
                if (block.empty()) break;
                lastKey = block.back().key;
                if (betweenBlocks()) betweenBlocks()();
                if (!read.give(block)) break;
            }
        }
        // The rows read before a failure go into the tree, as when nothing failed.
        if (!block.empty()) read.give(block);
        read.close();
    });
    std::thread maker([&] {
        std::vector<StoredRow> in;
        std::vector<TvRow> out;
        out.reserve(made.BlockRows);
        bool wanted = true;
        while (wanted && read.take(in)) {
            for (StoredRow& r : in) {
                const bool levelOne = r.key.size() == 3;
                const int image = levelOne || !r.isDocument ? ImgCategory
                                  : isOwn(me, r.userInsert) ? ImgOwnDocument
                                                            : ImgOtherDocument;
                // An already upper-case text is shared, not copied.
                QvLooseNode node(r.key, levelOne || namesAsStored ? r.text : r.text.toUpper(), image);
                out.push_back({std::move(r.key), std::move(r.userInsert), r.isDocument, std::move(node)});
            }
            if (!made.give(out)) wanted = false;
        }
        read.stop();
        made.close();
    });

    std::vector<TvRow> block;
    bool more = true;
    while (more && made.take(block))
        for (TvRow& r : block)
            if (!(more = take(r))) break;
    made.stop();
    maker.join();
    reader.join();
    return failure;
}

QvTreeError addSearchHit(const QString& text, const QString& key, int image, bool bringIntoView = true) {
    QvTreeView* tv = Form<FrmMainData>().TreeView;
    QvNode node = tv->Nodes.Add(SearchKey, key, text, image);
    if (!node) return tv->Nodes.LastError();
    if (bringIntoView) node.EnsureVisible();
    return {};
}

}  // namespace

void SetBetweenBlocks(std::function<void()> fn) { betweenBlocks() = std::move(fn); }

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
    QString lastParent;   // the parent key last made: a category's documents share it
    QvTreeError failed;
    // The rows are read, and their nodes made, on a thread of their own while the nodes are put
    // into the tree here.
    const std::optional<Db::Error> readFailure = readTree(namesAsStored, [&](TvRow& r) {
        ModHeader::RowUserInsert = r.userInsert;
        if (r.key.size() == 3) {
            if (!tv->Nodes.Put(RootKey, std::move(r.node))) {
                failed = tv->Nodes.LastError();
                return false;
            }
            lastLevelOne = r.key;
            return true;
        }
        const QStringView parent = parentKey(r.key, r.isDocument, lastLevelOne);
        // A row without a parent would otherwise become a top-level node.
        if (parent.isEmpty()) {
            failed = {QvErrNodeNotFound, QStringLiteral("Element not found")};
            return false;
        }
        if (parent != lastParent) lastParent = parent.toString();
        if (!tv->Nodes.Put(lastParent, std::move(r.node))) {
            failed = tv->Nodes.LastError();
            return false;
        }
        return true;
    });
    tv->Nodes.EndBatch();
    root.setExpanded(true);
    view->setUpdatesEnabled(true);
    // A row that could not be added stopped the reading before any later failure of it.
    if (failed.number)
        ModErrLog::CheckDatabase(failed.number, failed.description, tag);
    else if (readFailure)
        ModErrLog::CheckDatabase(readFailure->number, readFailure->text, tag);
}

RecKind RecTv(const QString& key) {
    Db::Session s;
    const auto rows = s.query("SELECT Rec FROM TabTV WHERE tvid = ?", {key});
    if (!rows) {
        ModErrLog::CheckDatabase(s, "ModTV: ChkRecTv");
        return RecKind::Unknown;
    }
    if (rows->empty()) {
        NoCurrentRow::Log("ModTV: ChkRecTv");
        return RecKind::Category;
    }
    return rows->front().value(0).toInt() != 0 ? RecKind::Document : RecKind::Category;
}

bool ChkRecTv(const QString& key) { return RecTv(key) == RecKind::Document; }

void StrManipulate(const QString& key) {
    const auto level = CatPath::Level(key, QStringLiteral("ModTV: StrManipulate"));
    if (!level) return;
    QLineEdit* box = ModHeader::AddDocMode ? Form<FrmNew>().CmbType : Form<FrmMainData>().LstType;
    box->setText(CatPath::Add(box->text(), *level));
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
    return addSearchHit(text, key, isOwn(ModHeader::UserSysId, ModHeader::SearchRowUserInsert) ? ImgOwnDocument : ImgOtherDocument,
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
