#pragma once
// Installs an image list on a tree in one of its roles.
class QvImageList;
class QvTreeView;

namespace ModHeaderImgTV {
inline constexpr int TVSIL_NORMAL = 0;   // the node pictures
inline constexpr int TVSIL_STATE = 2;    // the state pictures
// Gives tree the list in the role whichList and returns the list that held that role before
// (nullptr when none did, or for another role, which changes nothing).
QvImageList* SetTVImageList(QvTreeView* treeWindow, QvImageList* imageList, int whichList);
}  // namespace ModHeaderImgTV
