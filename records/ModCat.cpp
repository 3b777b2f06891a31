#include "records/ModCat.h"

#include "catalogue/FrmMainData.h"
#include "core/ErrNo.h"
#include "core/LoggedRow.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "records/Keys.h"
#include "records/LoggedTransaction.h"
#include "records/MediaFiles.h"

#include <QSet>

namespace ModCat {

namespace {

const QString TagAddCat = QStringLiteral("ModCat: AddCat");
const QString TagChkChild = QStringLiteral("ModCat: ChkChild");
const QString TagUserInsert = QStringLiteral("ModCat: ChkUserInsert");
const QString TagRename = QStringLiteral("ModCat: RenameCat");
const QString TagLastRec = QStringLiteral("ModCat: ChkLastRec");
const QString TagLastRecMid = QStringLiteral("ModCat: ChkLastRecMid");
const QString TagRelWithOther = QStringLiteral("ModCat: ChkRelWithOtherDoc");
const QString TagSelCatRoot = QStringLiteral("ModCat: SelCatRoot");
const QString TagDeleteCatRoot = QStringLiteral("ModCat: DeleteCatRoot");
const QString TagDeleteDataTabMain = QStringLiteral("ModCat: DeleteDataTabMain");
const QString TagDeleteDataRecTabMain = QStringLiteral("ModCat: DeleteDataRecTabMain");
const QString TagSusunIdTabTV = QStringLiteral("ModCat: SusunIdTabTV");
const QString TagSusunIdTabMain = QStringLiteral("ModCat: SusunIdTabMain");

constexpr int PositionLength = 8;   // a document's position after its category key

Db::Error invalidArgument() { return Db::Error{ErrNo::InvalidCall, ErrNo::InvalidCallText}; }
void log(const Db::Error& e, const QString& tag) { ModErrLog::CheckDatabase(e.number, e.text, tag); }

// Records which step of a compound write failed, so the log names that step and not its caller.
Failure at(QString* failedTag, const QString& tag, Failure f) {
    if (f && failedTag && failedTag->isEmpty()) *failedTag = tag;
    return f;
}

// The rows of the subtree of a category key: its categories, and the document rows whose
// category key (all but the position) begins with it.
const QString SubtreeRows = QStringLiteral("tvid LIKE ? ESCAPE '\\' AND (Rec = 0 OR length(tvid) >= ?)");
QVariantList subtreeParams(const QString& key) {
    return {Db::EscapeLike(key) + QLatin1Char('%'), int(key.size() + PositionLength)};
}
// The documents filed anywhere in the subtree: their CatId is a category key that begins with it.
const QString SubtreeDocuments = QStringLiteral("CatId LIKE ? ESCAPE '\\'");
QVariant subtreeCatIds(const QString& key) { return Db::EscapeLike(key) + QLatin1Char('%'); }

// A child number as its two digits: 1 gives "01".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The key of the node's children without their number: "C" under the root.
QString childPrefix(const QString& parentKey) { return parentKey == Keys::RootKey ? QStringLiteral("C") : parentKey; }

// key with its number pair at pos lowered by one ("" when that pair is below 02 or no pair).
QString lowered(const QString& key, int pos) {
    bool ok = false;
    const int n = key.mid(pos, 2).toInt(&ok);
    if (!ok || key.size() < pos + 2 || n < 2) return QString();
    return key.left(pos) + twoDigits(n - 1) + key.mid(pos + 2);
}

// The stored row of a category key must be a category row.
Failure storedCategory(Db::Session& s, const QString& key) {
    const auto rec = s.scalar(QStringLiteral("SELECT Rec FROM TabTV WHERE tvid = ?"), {key});
    if (!rec) return s.error();
    if (!rec->isValid() || rec->toInt() != 0) return NoCurrentRow::Error();
    return std::nullopt;
}

// The parent of a category key: "R" for a level-1 key.
QString parentOf(const QString& key) { return key.size() == 3 ? Keys::RootKey : key.left(key.size() - 2); }

// Deletes the category key, its subtree and documents, and renumbers its later siblings, in one
// transaction; then counts the documents off and removes the files no row names any more.
bool deleteCategory(const QString& key, bool levelOne, const QString& tag, QStringList* filesKept) {
    if (filesKept) filesKept->clear();
    if (!IsCategoryKey(key) || (levelOne != (key.size() == 3))) {
        log(invalidArgument(), tag);
        return false;
    }
    const QString parent = parentOf(key);
    const int own = key.right(2).toInt();
    Deleted done;
    QStringList unreferenced;
    Failure failure;
    {
        Db::Session s;
        const bool committed = s.ok() && s.transaction([&] {
            failure = [&]() -> Failure {
                if (Failure f = storedCategory(s, key)) return f;
                const auto last = ChkChild(s, parent);
                if (!last) return s.error();
                if (Failure f = SelCatRoot(s, key, done)) return at(&done.failedTag, TagSelCatRoot, f);
                // Ascending: each sibling moves into the number freed just before it.
                for (int m = own + 1; m <= *last; ++m)
                    if (Failure f = SusunIdTabTV(s, Keys::CategoryKey(parent, m), levelOne, &done.failedTag))
                        return at(&done.failedTag, TagSusunIdTabTV, f);
                // Judged once the rows are gone: a name that a remaining row still uses stays.
                const auto gone = MediaFiles::Unreferenced(s, done.files);
                if (!gone) return at(&done.failedTag, TagRelWithOther, s.error());
                unreferenced = *gone;
                return std::nullopt;
            }();
            return !failure;
        });
        // A session that did not open, a transaction that did not begin, or a commit that failed.
        if (!committed && !failure) failure = s.error();
    }
    if (failure) {
        // A refusal gives up with an empty error: nothing failed, nothing to log.
        if (failure->number != 0 || !failure->text.isEmpty())
            log(*failure, done.failedTag.isEmpty() ? tag : done.failedTag);
        return false;
    }
    // A document's tree row without its TabMain row went with the subtree; the log keeps it.
    for (int i = 0; i < done.documentsMissing; ++i) NoCurrentRow::Log(TagDeleteDataTabMain);

    ModHeader::TotalDocs -= done.documents;
    Form<FrmMainData>().Bar->Panels(2).setText(QStringLiteral("Total Document : ") +
                                                QString::number(ModHeader::TotalDocs));
    const QStringList kept = MediaFiles::Remove(unreferenced, tag);
    if (filesKept) *filesKept = kept;
    return true;
}

}  // namespace

bool IsCategoryKey(const QString& key) {
    if (key.size() < 3 || key.size() > Keys::MaxCategoryKeyLength || key.size() % 2 == 0) return false;
    if (key.front() != QLatin1Char('C')) return false;
    for (qsizetype i = 1; i < key.size(); i += 2) {
        const QChar a = key.at(i), b = key.at(i + 1);
        if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9')) return false;
        if (a == QLatin1Char('0') && b == QLatin1Char('0')) return false;
    }
    return true;
}

// ---- creation and rename

Failure AddCat(Db::Session& s, const QString& Key, const QString& Name, bool IsDocument) {
    const auto taken = s.scalar(QStringLiteral("SELECT 1 FROM TabTV WHERE tvid = ?"), {Key});
    if (!taken) return s.error();
    if (taken->isValid()) return Db::Error{ErrNo::DuplicateKey, ErrNo::DuplicateKeyText};
    if (!s.exec(QStringLiteral("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, ?, ?)"),
                {Key, Name, IsDocument, ModHeader::UserSysId}))
        return s.error();
    return std::nullopt;
}

bool AddCat(const QString& Key, const QString& Name, bool IsDocument) {
    return LoggedTransaction(TagAddCat, [&](Db::Session& s) { return AddCat(s, Key, Name, IsDocument); });
}

std::optional<int> ChkChild(Db::Session& s, const QString& parentKey) {
    const QString prefix = childPrefix(parentKey);
    const auto last = s.scalar(QStringLiteral("SELECT MAX(tvid) FROM TabTV WHERE tvid LIKE ? ESCAPE '\\' "
                                              "AND length(tvid) = ? AND Rec = 0"),
                               {Db::EscapeLike(prefix) + QLatin1Char('%'), int(prefix.size() + 2)});
    if (!last) return std::nullopt;
    if (last->isNull() || !last->isValid()) return 0;
    return last->toString().right(2).toInt();
}

void ChkChild(int NodeKeyLength) {
    const QString key = ModHeader::CurNodeKey.left(NodeKeyLength);
    std::optional<int> count;
    Db::Error failure;
    {
        Db::Session s;
        count = ChkChild(s, key);
        if (!count) failure = s.error();
    }
    if (!count) {
        log(failure, TagChkChild);
        return;
    }
    ModHeader::ChildCount = *count;
}

bool ChkUserInsert(const QString& Key) {
    const auto row = LoggedRow(QStringLiteral("SELECT UserInsert FROM TabTV WHERE tvid = ? ORDER BY rowid LIMIT 1"), {Key},
                               TagUserInsert);
    return row && !ModHeader::UserSysId.isEmpty() && row->text(QStringLiteral("UserInsert")) == ModHeader::UserSysId;
}

NewCategory AddCatNext(const QString& ParentKey, const QString& Name) {
    NewCategory out;
    if (ParentKey != Keys::RootKey && !IsCategoryKey(ParentKey)) {
        log(invalidArgument(), TagAddCat);
        out.result = AddResult::Refused;
        return out;
    }
    AddResult refusal = AddResult::Failed;
    QString key;
    const bool committed = LoggedTransaction(TagAddCat, [&](Db::Session& s) -> Failure {
        if (ParentKey != Keys::RootKey) {
            if (Failure f = storedCategory(s, ParentKey)) {
                if (f->number == NoCurrentRow::Number) refusal = AddResult::Refused;
                return f;
            }
        }
        const auto last = ChkChild(s, ParentKey);
        if (!last) return s.error();
        // Refusals give up with an empty error: nothing was written and nothing failed.
        if (*last >= Keys::MaxChildCategories) {
            refusal = AddResult::Full;
            return Db::Error{};
        }
        key = Keys::CategoryKey(ParentKey, *last + 1);   // "" when longer than 243 characters
        if (key.isEmpty()) {
            refusal = AddResult::TooLong;
            return Db::Error{};
        }
        return AddCat(s, key, Name, false);
    });
    if (committed) {
        out.result = AddResult::Added;
        out.key = key;
    } else {
        out.result = refusal;
    }
    return out;
}

bool RenameCat(const QString& OldName, const QString& NewName, const QString& Key) {
    if (!IsCategoryKey(Key)) {
        log(invalidArgument(), TagRename);
        return false;
    }
    const bool committed = LoggedTransaction(TagRename, [&](Db::Session& s) -> Failure {
        // The tree shows names upper-cased with full Unicode rules, and the old name comes from
        // the tree: the engines' own case-blind matching folds ASCII letters only ("été" is shown
        // "ÉTÉ"), so the stored names are compared here with the tree's folding.
        QVariant target;
        if (!s.each(QStringLiteral("SELECT rowid, tExt FROM TabTV WHERE tvid = ? AND Rec = 0 ORDER BY rowid"), {Key},
                    [&](const Db::Row& r) {
                        if (r.value(1).toString().toUpper() != OldName.toUpper()) return true;
                        target = r.value(0);
                        return false;
                    }))
            return s.error();
        if (!target.isValid()) return NoCurrentRow::Error();
        if (!s.exec(QStringLiteral("UPDATE TabTV SET tExt = ? WHERE rowid = ?"), {NewName, target})) return s.error();
        return std::nullopt;
    });
    if (committed) ModHeader::CurNodeText = NewName;
    return committed;
}

// ---- deletion

bool ChkLastRec(const QString& Key, QStringList* filesKept) { return deleteCategory(Key, true, TagLastRec, filesKept); }
bool ChkLastRecMid(const QString& Key, QStringList* filesKept) {
    return deleteCategory(Key, false, TagLastRecMid, filesKept);
}

int LaterSiblings(const QString& Key) {
    if (!IsCategoryKey(Key)) return 0;
    std::optional<int> last;
    Db::Error failure;
    {
        Db::Session s;
        last = ChkChild(s, parentOf(Key));
        if (!last) failure = s.error();
    }
    if (!last) {
        log(failure, Key.size() == 3 ? TagLastRec : TagLastRecMid);
        return 0;
    }
    return std::max(0, *last - Key.right(2).toInt());
}

Failure SelCatRoot(Db::Session& s, const QString& Key, Deleted& done) {
    QStringList serials;
    QSet<QString> filed;   // CatId + TvIdx of every document filed in the subtree
    if (!s.each(QStringLiteral("SELECT SerialNo, CatId, TvIdx FROM TabMain WHERE ") + SubtreeDocuments +
                    QStringLiteral(" ORDER BY rowid"),
                {subtreeCatIds(Key)}, [&](const Db::Row& r) {
                    serials << r.value(0).toString();
                    filed.insert(r.value(1).toString() + r.value(2).toString());
                    return true;
                }))
        return at(&done.failedTag, TagSelCatRoot, s.error());
    // Document rows of the tree whose document is not there: deleted with the subtree, but each
    // is a missing row the log must keep.
    if (!s.each(QStringLiteral("SELECT tvid FROM TabTV WHERE Rec <> 0 AND ") + SubtreeRows, subtreeParams(Key),
                [&](const Db::Row& r) {
                    if (!filed.contains(r.value(0).toString())) ++done.documentsMissing;
                    return true;
                }))
        return at(&done.failedTag, TagSelCatRoot, s.error());
    const auto files = MediaFiles::OwnFilesOf(s, serials);
    if (!files) return at(&done.failedTag, TagSelCatRoot, s.error());
    done.files << *files;
    if (Failure f = DeleteDataRecTabMain(s, Key)) return at(&done.failedTag, TagDeleteDataRecTabMain, f);
    if (Failure f = DeleteDataTabMain(s, Key, done.documents)) return at(&done.failedTag, TagDeleteDataTabMain, f);
    return at(&done.failedTag, TagDeleteCatRoot, DeleteCatRoot(s, Key));
}

Failure DeleteCatRoot(Db::Session& s, const QString& Key) {
    if (!s.exec(QStringLiteral("DELETE FROM TabTV WHERE ") + SubtreeRows, subtreeParams(Key))) return s.error();
    return std::nullopt;
}

Failure DeleteDataTabMain(Db::Session& s, const QString& Key, int& count) {
    const auto deleted = s.exec(QStringLiteral("DELETE FROM TabMain WHERE ") + SubtreeDocuments, {subtreeCatIds(Key)});
    if (!deleted) return s.error();
    count += int(*deleted);
    return std::nullopt;
}

Failure DeleteDataRecTabMain(Db::Session& s, const QString& Key) {
    if (!s.exec(QStringLiteral("DELETE FROM TabSerialNo WHERE SerialNo IN (SELECT SerialNo FROM TabMain WHERE ") +
                    SubtreeDocuments + QStringLiteral(")"),
                {subtreeCatIds(Key)}))
        return s.error();
    return std::nullopt;
}

bool ChkRelWithOtherDoc(const QString& FileWithExt) {
    std::optional<QStringList> free;
    Db::Error failure;
    {
        Db::Session s;
        free = MediaFiles::Unreferenced(s, {FileWithExt});
        if (!free) failure = s.error();
    }
    if (!free) {
        log(failure, TagRelWithOther);
        return true;
    }
    return free->isEmpty();
}

// ---- renumbering

Failure SusunIdTabTV(Db::Session& s, const QString& Key, bool levelOne, QString* failedTag) {
    if (!IsCategoryKey(Key) || (levelOne && Key.size() != 3)) return invalidArgument();
    // The pair that holds the sibling's number, in every key of its subtree.
    const int pos = levelOne ? 1 : int(Key.size()) - 2;

    const auto rows = s.query(QStringLiteral("SELECT rowid, tvid FROM TabTV WHERE ") + SubtreeRows +
                                  QStringLiteral(" ORDER BY tvid"),
                              subtreeParams(Key));
    if (!rows) return s.error();
    for (const Db::Row& r : *rows) {
        const QString key = lowered(r.value(1).toString(), pos);
        if (key.isEmpty()) return invalidArgument();
        if (!s.exec(QStringLiteral("UPDATE TabTV SET tvid = ? WHERE rowid = ?"), {key, r.value(0)})) return s.error();
    }

    // The documents filed in the subtree keep their positions; their category key moves.
    const auto docs = s.query(QStringLiteral("SELECT SerialNo, CatId, TvIdx FROM TabMain WHERE ") + SubtreeDocuments,
                              {subtreeCatIds(Key)});
    if (!docs) return s.error();
    for (const Db::Row& r : *docs) {
        const QString catId = lowered(r.value(1).toString(), pos);
        if (catId.isEmpty()) return invalidArgument();
        if (Failure f = SusunIdTabMain(s, r.value(0).toString(), r.value(2).toString(), catId))
            return at(failedTag, TagSusunIdTabMain, f);
    }
    return std::nullopt;
}

Failure SusunIdTabMain(Db::Session& s, const QString& SerialNo, const QString& TvIdx, const QString& CatId) {
    if (!s.exec(QStringLiteral("UPDATE TabMain SET CatId = ?, TvIdx = ? WHERE SerialNo = ?"), {CatId, TvIdx, SerialNo}))
        return s.error();
    return std::nullopt;
}

}  // namespace ModCat
