#pragma once
// Categories of the tree (TabTV): adding, renaming and deleting them, and closing the numbering
// up after a deletion.
//
// A category key is "C" and one pair of digits 01..99 per level (at most 243 characters); the
// root "R" has no row. A document's tree row is its category's key followed by its eight-digit
// position, so a row belongs to the category its key names without its last eight characters:
// a parent's document at position 01000000 or above begins with a child's key and is still the
// parent's. Every selection of a subtree below follows that rule.
//
// Each operation opens its own connection; those that take a Db::Session run inside the
// caller's transaction and log nothing (the error log writes on a connection of its own, which
// would wait for that transaction): they return the failure for the caller to log once the
// transaction has ended. Failures are logged under "ModCat: <operation>".
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/db/Db.h"

namespace ModCat {

using Failure = std::optional<Db::Error>;

// "C" followed by one to 121 pairs of digits, each pair 01..99. Not the root "R".
bool IsCategoryKey(const QString& key);

// ---- creation and rename

// Adds one TabTV row (Key, Name, IsDocument, UserInsert = UserSysId). Refuses a key that is
// already stored. The Session form runs inside the caller's transaction.
bool AddCat(const QString& Key, const QString& Name, bool IsDocument);
Failure AddCat(Db::Session& s, const QString& Key, const QString& Name, bool IsDocument);

// The highest number in use among the direct child categories of parentKey ("R" for the
// root); 0 when it has none. Children are numbered without gaps, so this is also their count.
std::optional<int> ChkChild(Db::Session& s, const QString& parentKey);
// Recounts the children of CurNodeKey (whose length is NodeKeyLength) into ChildCount; a count
// that cannot be made leaves ChildCount as it was.
void ChkChild(int NodeKeyLength);

// Whether the logged-in user created the node Key. False when it has no row or the query fails.
bool ChkUserInsert(const QString& Key);

// How an addition under a node ended.
enum class AddResult { Added, Full, TooLong, Refused, Failed };
struct NewCategory {
    AddResult result = AddResult::Failed;
    QString key;   // the stored key, when Added
};
// Adds the category Name under ParentKey ("R" or a stored category) with the next free number:
// the highest child number in use + 1, read and written in one transaction, so two additions
// (or two workstations) never get one key. Full: the parent has child 99 already. TooLong: the
// key would be longer than 243 characters. Refused: ParentKey is no stored category. Failed:
// the database failed (logged under "ModCat: AddCat"). Nothing is written unless Added.
NewCategory AddCatNext(const QString& ParentKey, const QString& Name);

// Renames the category Key whose name is OldName (compared without letter case) to NewName and,
// once stored, sets CurNodeText to NewName. False (nothing changed, logged) when no category
// row matches or the write fails.
bool RenameCat(const QString& OldName, const QString& NewName, const QString& Key);

// ---- deletion

// What a deletion inside a transaction has done.
struct Deleted {
    int documents = 0;     // TabMain rows deleted
    QStringList files;     // stored names of the deleted media's own files (candidates)
    int documentsMissing = 0;   // document rows of the tree whose TabMain row was not there
    QString failedTag;     // the step that failed, when one did
};

// Deletes the level-1 category Key ("C05") with its subtree, its documents and their media, and
// renumbers its later siblings, all in one transaction; after the commit lowers TotalDocs and
// panel 2 by the documents deleted and removes the media files no remaining row names. False
// when nothing was deleted (a key that is no stored level-1 category, or a failure: logged under
// "ModCat: ChkLastRec", every row and file as before).
// A failing step is logged under its own tag ("ModCat: SelCatRoot", "…: DeleteDataTabMain",
// "…: SusunIdTabTV", …); a document's tree row without its document is deleted with the subtree
// and logged under "ModCat: DeleteDataTabMain". filesKept, when given, gets the media files
// that should have gone but could not be removed (each also logged).
bool ChkLastRec(const QString& Key, QStringList* filesKept = nullptr);
// The same for a category of level 2 or deeper ("C0503"), under "ModCat: ChkLastRecMid".
bool ChkLastRecMid(const QString& Key, QStringList* filesKept = nullptr);
// How many later siblings a deletion of Key renumbers (0 when it cannot tell): the deletion's
// caller shows the please-wait window once for each before the deletion begins.
int LaterSiblings(const QString& Key);

// The parts of a deletion, inside the caller's transaction.
// Deletes the subtree of Key: its documents' media rows, its documents, its tree rows; adds
// what it deleted to done.
Failure SelCatRoot(Db::Session& s, const QString& Key, Deleted& done);
// Deletes the TabTV rows of the subtree of Key.
Failure DeleteCatRoot(Db::Session& s, const QString& Key);
// Deletes the TabMain rows of the documents filed in the subtree of Key; counts them into count.
Failure DeleteDataTabMain(Db::Session& s, const QString& Key, int& count);
// Deletes the media rows of the documents filed in the subtree of Key.
Failure DeleteDataRecTabMain(Db::Session& s, const QString& Key);

// Whether a media row names FileWithExt, so its file must stay. A check that cannot run answers
// true (logged): no file is deleted on a guess.
bool ChkRelWithOtherDoc(const QString& FileWithExt);

// ---- renumbering

// Moves the category Key and its whole subtree one number down (C0503 to C0502, C10 to C09):
// every tree row's key, and the CatId and TvIdx of every document filed in it. With levelOne
// the level-1 form rewrites characters 2 and 3 of each key (Key must then be a level-1 key);
// otherwise the pair that ends at the length of Key. A failure of SusunIdTabMain sets failedTag.
Failure SusunIdTabTV(Db::Session& s, const QString& Key, bool levelOne, QString* failedTag = nullptr);
// Sets CatId and TvIdx of the document SerialNo.
Failure SusunIdTabMain(Db::Session& s, const QString& SerialNo, const QString& TvIdx, const QString& CatId);

}  // namespace ModCat
