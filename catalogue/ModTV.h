#pragma once
// The catalogue window's category tree: building it from TabTV, its icons and display
// settings, the document count, the category path of a key, and the search result nodes.
//
// Node scheme: root "R" ("  DOCUMENT CATEGORY", image 1, expanded); categories and documents
// keyed by their tvid; search results under the top-level node "S". Images of ilSmallIcons:
// 1 category, 2 own document, 3 search root, 4 another user's document, 5 media-search hit.
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

#include "platform/db/Db.h"
#include "platform/picture/ImageList.h"
#include "platform/widgets/TreeView.h"

namespace ModTV {

inline const QString RootKey = QStringLiteral("R");
inline const QString RootText = QStringLiteral("  DOCUMENT CATEGORY");
inline const QString SearchKey = QStringLiteral("S");
enum Image { ImgCategory = 1, ImgOwnDocument = 2, ImgSearchRoot = 3, ImgOtherDocument = 4, ImgMediaHit = 5 };

// Adds the root and every TabTV row to FrmMainData.TreeView, which its callers have emptied.
// Stops at the first row that cannot be added (a missing parent, a key already in the tree),
// keeping the nodes before it; a database failure leaves the root alone. Failures go to the
// error log as "ModTV: FormTree". The rows are read, and their nodes made, on two threads of its
// own (the reading one with its own connection); only the caller's thread touches the tree.
// The tree shows one state of the archive, although the rows are read in several statements
// and other workstations commit meanwhile (Db::OneState): on SQLite a commit noticed during the
// read empties the tree and reads it once more, holding the file for that read.
void FormTree();
// The same rule for any tree (the send-media dialog builds its own): names as stored at every
// level when namesAsStored, else below level 1 upper-cased; failures logged under tag.
void FormTree(QvTreeView* tv, bool namesAsStored, const QString& tag);
// Tests: fn runs on the reading thread after each block of rows has been read, when no statement
// of the build is open (another connection then writes), at every try. An empty fn removes it.
void SetBetweenBlocks(std::function<void()> fn);
// What the TabTV row of key is. A key without a row, such as the root "R", counts as a
// category (after logging "ModTV: ChkRecTv"); Unknown when the check could not run (logged too),
// so that no command of either kind is offered on a guess.
enum class RecKind { Category, Document, Unknown };
RecKind RecTv(const QString& key);
// True when the TabTV row of key is a document row: RecTv(key) is Document.
bool ChkRecTv(const QString& key);
// Appends the stored name of the category key, and "\", to the category path box: the entry
// window's CmbType while AddDocMode is True, else FrmMainData.LstType. A key without a row
// changes nothing (logged as "ModTV: StrManipulate"); failed receives the failure of a lookup
// that could not run.
void StrManipulate(const QString& key, std::optional<Db::Error>* failed = nullptr);
// Loads the five tree icons from TVImagePath into ilSmallIcons and sets the tree's display
// settings. A picture that cannot be read leaves an empty picture in its place, so the
// indexes keep their meaning.
void SetImageTV();
// What SetImageTV does for any tree: icons (16 x 16) loaded from TVImagePath in the order given,
// an unreadable one leaving an empty picture in its place, and the tree's display settings.
void DressTree(QvTreeView* tree, QvImageList* icons, std::initializer_list<const char*> iconFiles);
// A document-search hit under "S": image 2 when SearchRowUserInsert is the user's SysId, else
// 4; the node is then brought into view. A failure (no node "S", a key already in the tree) is
// the caller's: the result tells it (number 0 when the node was added). A caller adding many
// hits passes bringIntoView false and brings the last one into view once, so that the tree is
// not laid out again after every hit.
[[nodiscard]] QvTreeError AddChildTVSearch(const QString& text, const QString& key, bool bringIntoView = true);
// The media-search hit under "S", image 5, brought into view; failures as above.
[[nodiscard]] QvTreeError AddChildTVSearchMedia(const QString& text, const QString& key);
// Counts TabMain into TotalDocs and writes "Total Document : n" into status panel 2. After a
// failure (logged as "ModTV: KiraKeratan") both keep their values.
void KiraKeratan();

// Puts the document serialNo into FrmMainData's hidden lists: List1 gets its SerialNo, List2
// its CatId (the first row by position). Both lists are emptied first and nothing is selected;
// a document without a row (logged as "ModTV: AddChild2List") leaves them empty.
void AddChild2List(const QString& SerialNo);

}  // namespace ModTV
