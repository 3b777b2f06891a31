#pragma once
// The media search's procedures that the catalogue window calls: running the last media search
// again from its result node, and the category path of a hit's document.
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
