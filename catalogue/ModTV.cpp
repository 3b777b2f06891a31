#include "catalogue/ModTV.h"

#include <QTreeWidget>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/FrmMainData.h"
#include "catalogue/ModHeaderImgTV.h"
#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"
#include "records/CatPath.h"

namespace ModTV {

namespace {

std::function<void()>& betweenBlocks() {
    static std::function<void()> fn;
    return fn;
}

// A row is the user's own only when a user is logged in: the comparison is exact.
bool isOwn(const QString& me, const QString& userInsert) { return !me.isEmpty() && userInsert == me; }

// The key of the node a TabTV row hangs under: how the tree was always built. Level-1 keys
// (three characters) hang under the root; other keys of up to five characters under the most
// recent level-1 key, even when their own level-1 row is missing; longer ones under their own
// leading characters: a category loses its last two digits, a document its eight-digit
// position. A key too short for that has no parent.
enum class Under : quint8 { Root, LastLevelOne, OwnPrefix, Nothing };

Under under(qsizetype keyLength, bool isDocument, qsizetype& prefix) {
    if (keyLength == 3) return Under::Root;
    if (keyLength <= 5) return Under::LastLevelOne;
    const int cut = isDocument ? 8 : 2;
    prefix = keyLength - cut;
    return keyLength > cut ? Under::OwnPrefix : Under::Nothing;
}

// A block of TabTV rows as read: each row's texts are its UTF-8 bytes, side by side in one
// buffer, so that reading a row takes no allocation of its own.
struct ReadBlock {
    struct Row {
        quint32 key, keyBytes, text, textBytes, owner, ownerBytes;
        bool isDocument;
    };
    std::vector<Row> rows;
    std::string bytes;   // cleared, it keeps its room for the next block
    QByteArrayView view(quint32 at, quint32 length) const { return {bytes.data() + at, qsizetype(length)}; }
};

// A TabTV row with its node made.
struct TvRow {
    QvLooseNode node;
    Under where = Under::Nothing;
    QString parent;   // OwnPrefix: the parent's key, shared by the rows of one parent
    QString key;      // Root (a level-1 row): its own key
    QString owner;    // UserInsert, shared by the rows of one owner
};

// The stages of a build: one thread reads blocks of rows, a few make the blocks' nodes side by
// side, and the caller takes the made blocks in the order they were read. At most MaxBlocks
// blocks are between reading and taking, so that a reader ahead of the others holds a bounded
// number of rows. Blocks finished with go back to be filled again, so that their memory is
// taken once, not once a block.
class Stages {
public:
    static constexpr size_t BlockRows = 4096;
    explicit Stages(size_t makers) : maxBlocks(2 * makers + 2) {}

    // The reader: hands block over (leaving an empty one in its place); false once no more is
    // wanted.
    bool giveRead(ReadBlock& block) {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return stopped || inFlight < maxBlocks; });
        if (stopped) return false;
        reads.emplace_back(given++, std::move(block));
        ++inFlight;
        changed.notify_all();
        block = spareReads.empty() ? ReadBlock() : std::move(spareReads.back());
        if (!spareReads.empty()) spareReads.pop_back();
        lock.unlock();
        block.rows.clear();
        block.bytes.clear();
        return true;
    }
    // The reader has no more.
    void closeRead() {
        std::unique_lock lock(m);
        readClosed = true;
        changed.notify_all();
    }
    // A maker: the next block read and its number; false when there is none to come.
    bool takeRead(ReadBlock& block, size_t& number) {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return stopped || readClosed || !reads.empty(); });
        if (stopped || reads.empty()) return false;
        number = reads.front().first;
        block = std::move(reads.front().second);
        reads.pop_front();
        return true;
    }
    // A maker: the nodes of block number made; a place for the next block's nodes is left in
    // made's place.
    void giveMade(size_t number, ReadBlock& block, std::vector<TvRow>& made) {
        std::unique_lock lock(m);
        madeBlocks.emplace(number, std::move(made));
        spareReads.push_back(std::move(block));
        changed.notify_all();
        made = spareMade.empty() ? std::vector<TvRow>() : std::move(spareMade.back());
        if (!spareMade.empty()) spareMade.pop_back();
        lock.unlock();
        made.clear();
        made.reserve(BlockRows);
    }
    // The caller: hands back the block it has finished with and waits for the next one in
    // reading order; false when all have been taken.
    bool takeMade(std::vector<TvRow>& block) {
        std::unique_lock lock(m);
        if (block.capacity()) spareMade.push_back(std::move(block));
        changed.wait(lock, [&] { return stopped || madeBlocks.count(taken) || (readClosed && taken == given); });
        auto it = madeBlocks.find(taken);
        if (stopped || it == madeBlocks.end()) return false;
        block = std::move(it->second);
        madeBlocks.erase(it);
        ++taken;
        --inFlight;
        changed.notify_all();
        return true;
    }
    // No more is wanted: the reader, the makers and the caller stop at their next step.
    void stop() {
        std::unique_lock lock(m);
        stopped = true;
        changed.notify_all();
    }

private:
    const size_t maxBlocks;
    std::mutex m;
    std::condition_variable changed;
    std::deque<std::pair<size_t, ReadBlock>> reads;
    std::map<size_t, std::vector<TvRow>> madeBlocks;
    std::vector<ReadBlock> spareReads;
    std::vector<std::vector<TvRow>> spareMade;
    size_t given = 0;      // blocks read
    size_t taken = 0;      // blocks the caller took
    size_t inFlight = 0;   // read and not yet taken
    bool readClosed = false;
    bool stopped = false;
};

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// Makes the nodes of one block: level-1 names as stored, deeper ones upper-cased unless
// namesAsStored; the image by kind and owner. Texts of ASCII alone (keys and serial numbers,
// nearly every name) are upper-cased and put into their nodes as they are, without a QString
// of their own; the owners and parent keys of a run of rows are one shared QString each.
class Maker {
public:
    Maker(const QString& me, bool namesAsStored) : me(me), meBytes(me.toUtf8()), namesAsStored(namesAsStored) {}

    void make(const ReadBlock& in, std::vector<TvRow>& out) {
        for (const ReadBlock::Row& r : in.rows) {
            const QByteArrayView keyBytes = in.view(r.key, r.keyBytes);
            const QByteArrayView textBytes = in.view(r.text, r.textBytes);
            const QByteArrayView ownerBytes = in.view(r.owner, r.ownerBytes);
            TvRow row;
            row.owner = owner(ownerBytes);
            const bool own = isAscii(ownerBytes) ? !me.isEmpty() && ownerBytes == meBytes : isOwn(me, row.owner);
            if (isAscii(keyBytes) && isAscii(textBytes)) {
                const QLatin1StringView key(keyBytes.data(), keyBytes.size());
                const bool levelOne = key.size() == 3;
                upper.assign(textBytes.begin(), textBytes.end());
                if (!levelOne && !namesAsStored)
                    for (char& c : upper)
                        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
                row.node = QvLooseNode(key, QLatin1StringView(upper.data(), qsizetype(upper.size())),
                                       image(levelOne, r.isDocument, own));
                place(row, key, r.isDocument);
            } else {
                const QString key = QString::fromUtf8(keyBytes);
                const QString text = QString::fromUtf8(textBytes);
                const bool levelOne = key.size() == 3;
                row.node = QvLooseNode(key, levelOne || namesAsStored ? text : text.toUpper(),
                                       image(levelOne, r.isDocument, own));
                place(row, QStringView(key), r.isDocument);
            }
            out.push_back(std::move(row));
        }
    }

private:
    static int image(bool levelOne, bool isDocument, bool own) {
        return levelOne || !isDocument ? ImgCategory : own ? ImgOwnDocument : ImgOtherDocument;
    }
    template <class View> void place(TvRow& row, View key, bool isDocument) {
        qsizetype prefix = 0;
        row.where = under(key.size(), isDocument, prefix);
        if (row.where == Under::Root) {
            row.key = key.toString();
        } else if (row.where == Under::OwnPrefix) {
            const View parent = key.left(prefix);
            if (lastParent != parent) lastParent = parent.toString();
            row.parent = lastParent;
        }
    }
    QString owner(QByteArrayView bytes) {
        for (auto& [b, s] : owners)
            if (b == bytes) return s;
        if (owners.size() == 4) owners.erase(owners.begin());
        owners.emplace_back(bytes.toByteArray(), QString::fromUtf8(bytes));
        return owners.back().second;
    }

    const QString me;
    const QByteArray meBytes;
    const bool namesAsStored;
    std::string upper;
    QString lastParent;
    std::vector<std::pair<QByteArray, QString>> owners;   // the last few owners met
};

struct TreeRead {
    std::optional<Db::Error> failure;   // the rows could not all be read
    bool changed = false;               // another connection committed meanwhile: read again
};

// Reads TabTV in key order and makes each row's node (see Maker), while take() puts the nodes
// already made into the tree on the calling thread; take() returns false to stop. Each row is
// handed to ahead() a few rows before take() has it. The reading
// thread opens, uses and closes its own connection; every thread is done before this returns.
// The rows read are one state of the archive (Db::OneState, try_ being this read's try): when
// another connection committed between two blocks, the read stops and says so, and what was
// put into the tree may mix two states.
TreeRead readTree(bool namesAsStored, int try_, const std::function<bool(TvRow&)>& take,
                  const std::function<void(const TvRow&)>& ahead) {
    const QString me = ModHeader::UserSysId;
    const size_t makers = std::clamp<size_t>(std::thread::hardware_concurrency(), 3, 5) - 2;
    Stages stages(makers);
    std::optional<Db::Error> failure;
    bool changed = false;

    std::thread reader([&] {
        ReadBlock block;
        {
            Db::Session s;
            // One short statement per block, each starting after the last key read, so that no
            // statement stays open while the other stages work (an open one would make every other
            // workstation's commit wait). tvid is unique, so its index gives the order and the place
            // to start without a sort of the statement's own. The blocks together are one state
            // of the archive: a category deleted between two of them renumbers its later
            // siblings, whose rows would otherwise show under another category's name.
            Db::OneState state(s, try_);
            std::optional<QString> lastKey;
            bool more = state.ok();
            if (!more) failure = s.error();
            while (more) {
                QVariantList params;
                if (lastKey) params << *lastKey;
                params << qint64(Stages::BlockRows);
                block.rows.reserve(Stages::BlockRows);
                const bool ran = s.eachRaw(QStringLiteral("SELECT tvid, tExt, Rec, UserInsert FROM TabTV %1ORDER BY tvid LIMIT ?")
                                               .arg(lastKey ? QStringLiteral("WHERE tvid > ? ") : QString()),
                                           params, [&](const Db::RawRow& r) {
                                               ReadBlock::Row row;
                                               auto keep = [&](int c, quint32& at, quint32& length) {
                                                   const QByteArrayView v = r.utf8(c);
                                                   at = quint32(block.bytes.size());
                                                   length = quint32(v.size());
                                                   block.bytes.append(v.data(), size_t(v.size()));
                                               };
                                               keep(0, row.key, row.keyBytes);
                                               keep(1, row.text, row.textBytes);
                                               keep(3, row.owner, row.ownerBytes);
                                               row.isDocument = r.integer(2) != 0;
                                               block.rows.push_back(row);
                                               return true;
                                           });
                const std::optional<bool> moved = ran ? state.changed() : std::nullopt;
                if (!moved) {
                    failure = s.error();
                    if (ran) block.rows.clear();   // read, but not known to be of one state
                    break;
                }
                if (*moved) {
                    changed = true;
                    block.rows.clear();
                    stages.stop();
                    break;
                }
                more = block.rows.size() == Stages::BlockRows;
                if (block.rows.empty()) break;
                const ReadBlock::Row& last = block.rows.back();
                lastKey = QString::fromUtf8(block.view(last.key, last.keyBytes));
                if (betweenBlocks()) betweenBlocks()();
                if (!stages.giveRead(block)) break;
            }
        }
        // The rows read before a failure go into the tree, as when nothing failed.
        if (!block.rows.empty()) stages.giveRead(block);
        stages.closeRead();
    });
    std::vector<std::thread> making;
    for (size_t i = 0; i < makers; ++i)
        making.emplace_back([&] {
            Maker maker(me, namesAsStored);
            ReadBlock in;
            std::vector<TvRow> out;
            out.reserve(Stages::BlockRows);
            size_t number = 0;
            while (stages.takeRead(in, number)) {
                maker.make(in, out);
                stages.giveMade(number, in, out);
            }
        });

    std::vector<TvRow> block;
    bool more = true;
    // Each row is named to ahead() a few rows before it is taken.
    constexpr size_t Ahead = 8;
    while (more && stages.takeMade(block))
        for (size_t i = 0; i < block.size(); ++i) {
            if (i + Ahead < block.size()) ahead(block[i + Ahead]);
            if (!(more = take(block[i]))) break;
        }
    stages.stop();
    for (std::thread& t : making) t.join();
    reader.join();
    return {failure, changed};
}

// One try of a build into the emptied tree tv: the root, then a node for every row read, on the
// caller's thread. The nodes are made apart from the view and joined to it in one step at the
// batch's end (the caller's); room for the documents and about one category in sixteen is
// taken at once rather than grown row by row. failed: the row that could not be added; owner:
// the UserInsert of the row last put.
TreeRead putTree(QvTreeView* tv, bool namesAsStored, int try_, QvTreeError& failed, std::optional<QString>& owner) {
    tv->Nodes.BeginBatch(qsizetype(ModHeader::TotalDocs) + ModHeader::TotalDocs / 16 + 64);
    tv->Nodes.Add(QString(), RootKey, RootText, ImgCategory);
    failed = {};
    owner.reset();
    QString lastLevelOne;
    // The rows are read, and their nodes made, on threads of their own while the nodes are put
    // into the tree here.
    return readTree(namesAsStored, try_, [&](TvRow& r) {
        owner = r.owner;
        const QString* parent = &r.parent;
        if (r.where == Under::Root) {
            parent = &RootKey;
            lastLevelOne = r.key;
        } else if (r.where == Under::LastLevelOne) {
            parent = &lastLevelOne;
        }
        // A row without a parent would otherwise become a top-level node.
        if (parent->isEmpty()) {
            failed = {QvErrNodeNotFound, QStringLiteral("Element not found")};
            return false;
        }
        if (!tv->Nodes.Put(*parent, std::move(r.node))) {
            failed = tv->Nodes.LastError();
            return false;
        }
        return true;
    }, [&](const TvRow& r) { tv->Nodes.Prefetch(r.node); });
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
    // The whole tree is laid out once, at the end, instead of after every node.
    view->setUpdatesEnabled(false);
    QvTreeError failed;
    std::optional<QString> owner;   // the UserInsert of the row last put
    TreeRead read;
    // Another workstation committed while the rows were read: the tree, and a row that could not
    // be added to it, may mix two states of the archive, so it is built again from the root.
    // The tries are bounded (Db::OneState::HeldTry): the last one is never told of a change.
    for (int try_ = 1; (read = putTree(tv, namesAsStored, try_, failed, owner)).changed; ++try_)
        tv->Nodes.Clear();
    if (owner) ModHeader::RowUserInsert = *owner;
    tv->Nodes.EndBatch();
    tv->Nodes(RootKey).setExpanded(true);
    view->setUpdatesEnabled(true);
    // A row that could not be added stopped the reading before any later failure of it.
    if (failed.number)
        ModErrLog::CheckDatabase(failed.number, failed.description, tag);
    else if (read.failure)
        ModErrLog::CheckDatabase(read.failure->number, read.failure->text, tag);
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

void StrManipulate(const QString& key, std::optional<Db::Error>* failed) {
    const auto level = CatPath::Level(key, QStringLiteral("ModTV: StrManipulate"), failed);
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
