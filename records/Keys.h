#pragma once
// The keys and stored names the program makes. Those made from the clock use Clock::Now().
#include <QString>

namespace Keys {

inline constexpr int MaxChildCategories = 99;
inline constexpr int MaxCategoryKeyLength = 243;
inline const QString RootKey = QStringLiteral("R");  // the tree's root; never stored

// Key of the number-th child category (1..99) of parentKey ("R" for the root): "C01" under the
// root, parentKey + two digits below it. "" when number is out of range or the key would be
// longer than MaxCategoryKeyLength.
QString CategoryKey(const QString& parentKey, int number);
// tvid of a document's tree row: its category key followed by TvIdx(position).
QString DocNodeKey(const QString& categoryKey, int position);
// A document's position in its category: 8 digits, "00000001" for 1.
QString TvIdx(int position);
// A media item's position in its document: "1", "2", ... "10".
QString tIndex(int position);

// "R" + ddMMyy + hhmmss + ss (seconds twice): "R05090714301515" (15 characters).
QString AutoSerialNo();
// First two characters of the name upper-cased + "dd-MM-yy" + "HH-mm-ss": "AD05-09-0714-30-15".
QString SysId(const QString& userName);
// First character of the type name as typed + "_" + "HH-mm-ss": "L_14-30-15".
QString SourceId(const QString& typeName);
// ddMMyy + HHmmss + the picked file's extension from its last "." (dot included, taken from
// the file name only, never from its folders): "050907143015.jpg".
QString MediaStoreName(const QString& pickedFile);
// Name under which an extracted media item is first written in the working folder:
// NewGUIDString + ".tmp".
QString ExtractedTempName();

}  // namespace Keys
