/*
 * Swaps a tree's node-picture or state-picture image list and hands back the list it replaced.
 */
#include "catalogue/ModHeaderImgTV.h"

#include "platform/widgets/TreeView.h"

namespace ModHeaderImgTV {
QvImageList* SetTVImageList(QvTreeView* treeWindow, QvImageList* imageList, int whichList) {
    if (!treeWindow) return nullptr;
    QvImageList* before = nullptr;
    // A role other than TVSIL_STATE or TVSIL_NORMAL leaves the tree unchanged and returns nullptr.
    if (whichList == TVSIL_STATE) {
        before = treeWindow->StateImageList();
        treeWindow->setStateImageList(imageList);
    } else if (whichList == TVSIL_NORMAL) {
        before = treeWindow->ImageList();
        treeWindow->setImageList(imageList);
    }
    return before;
}
}  // namespace ModHeaderImgTV
