#pragma once
// The search module: the document search's queries and their results in the catalogue window,
// the category path of the document search window, and the media search's procedures that the
// catalogue window calls: running the last media search again from its result node, and the
// category path of a hit's document.
#include <QString>
#include <QVariantList>
#include <optional>

namespace ModSearch {

// Run the last media search again (all users' media, or only the user's own) for a media type
// code ("00" all types); see the media search block below.
void SetSearchMedia(const QString& MediaTypeCode);
void SetSearchMedia_Owned(const QString& MediaTypeCode);

// Writes the category path of the document serialNo into FrmMainData.LstType, each level's
// stored name followed by "\", from the top level down. A document without its tree row
// (logged as "ModSearch: CariParents") leaves the box as it was.
void CariParents(const QString& SerialNo);

// ---- document search

// Appends the stored name of category key, and "\", to FrmSearch.CmbType. A key without a row
// changes nothing (logged as "ModSearch: StrManipulateSearch").
void StrManipulateSearch(const QString& key);

// The document search for SearchCase with FrmSearch's keyword, category and type and the date
// variables of the date kind: "Keratan" searches the document date (DateInsertStart/End on
// DateInsert), "Catalog" the catalog date (MaterialDateStart/End on MaterialDate); the _Owned
// procedures only the user's own documents. Hits go under the node "S" of the catalogue tree
// in SerialNo order; nothing found says so. SearchCount is the number of hits, 0 after nothing
// found or a failure; a failure (logged under "ModSearch: " and the procedure's name) tells the
// user and adds no node. A SearchCase that is no search's number runs nothing and is logged.
void SetSearchKeratan();
void SetSearchKeratan_Owned();
void SetSearchCatalog();
void SetSearchCatalog_Owned();

// What a document search statement is made of. Texts are as the window holds them.
struct DocumentSearch {
    int searchCase = 0;
    bool catalogDate = false;   // MaterialDate; else DateInsert
    bool owned = false;         // only owner's documents
    QString keyword;            // "%" and "_" in it are wildcards
    QString categoryText;       // the window's category box
    QString categoryKey;        // the key of the category picked in the window's tree
    QString sourceId;           // the selected type's SourceId
    QString start, end;         // date texts
    QString owner;              // the user's SysId
};
struct Statement {
    QString sql;
    QVariantList params;
};
// The statement of a search: SerialNo and UserInsert of the documents found, in SerialNo order.
// nullopt, with the reason in why, for a number that is no search's case or a needed date text
// that names no date.
std::optional<Statement> DocumentStatement(const DocumentSearch& in, QString* why = nullptr);

// ==== Media search (ModSearch_Media.cpp) ====
// SetSearchMedia and SetSearchMedia_Owned select by SearchCase (1 all media, odd 3..13 one
// type, even a keyword within the type, or over all types for "00"), MediaKeyword ("%" and "_"
// are wildcards, everything else is the text itself) and, owned, UserSysId; only media of
// documents the user may view (administrator: all). Hits come ordered by serial number, then
// position, into ThumArr 1..n, database-stored ones extracted into TempDir (a name an earlier
// hit or a file-stored hit holds gets a distinct one, kept in DispName); then MediaRecCount,
// SearchCount, Label3, panel 2 and the search look. SearchCount, MediaRecCount and ThumArr are
// emptied first, so nothing found, a failure or no media search to run leaves no earlier result;
// nothing found and a failed statement tell the user.
struct MediaStatement {
    QString sql;
    QVariantList params;
};
// The statement of the last media search for type code MediaTypeCode, as run for the
// logged-in user; nullopt when SearchCase names no media search.
std::optional<MediaStatement> MediaSearchStatement(const QString& MediaTypeCode, bool owned);

}  // namespace ModSearch
