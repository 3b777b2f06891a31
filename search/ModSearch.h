#pragma once
// The media search's procedures that the catalogue window calls: running the last media search
// again from its result node, and the category path of a hit's document.
#include <QString>

namespace ModSearch {

// Run the last media search again (all users' media, or only the user's own) for a media type
// code ("00" all types). Until the media search exists they find nothing and change nothing.
void SetSearchMedia(const QString& MediaTypeCode);
void SetSearchMedia_Owned(const QString& MediaTypeCode);

// Writes the category path of the document serialNo into FrmMainData.LstType, each level's
// stored name followed by "\", from the top level down. A document without its tree row
// (logged as "ModSearch: CariParents") leaves the box as it was.
void CariParents(const QString& SerialNo);

}  // namespace ModSearch
