#pragma once
// "Send Media To Selected Document": sends the media of the catalogue window's selected cell
// (ThumArr(CurThumIdx)) into a document picked in the dialog's own category tree, as a copy row.
// The dialog is loaded afresh at every showing; the tree clicks write CurNodeKey, CurNodeText and
// ChildCount, which it saves when it loads and gives back when it unloads, so the catalogue
// window's commands act on the document it shows.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/widgets/Forms.h"
#include "platform/picture/ImageList.h"
#include "platform/picture/ImageView.h"
#include "platform/widgets/LabelButton.h"
#include "platform/widgets/ListControls.h"
#include "platform/widgets/TreeView.h"

class ImageInfoFrm : public QvForm {
    Q_OBJECT
public:
    ImageInfoFrm();

    QvTreeView* TreeView = nullptr;         // destination tree
    QvImageList* ilSmallIcons = nullptr;    // its icons

    // ---- "Selected File Info": the media to send and its document
    QGroupBox* Frame2 = nullptr;
    QLabel* LblIndex = nullptr;
    QLabel* lblName = nullptr;
    QvImageView* ImageThum = nullptr;
    QvLabelButton* ImgPreview = nullptr;    // "Preview Media"
    QLabel* LblTitleThum = nullptr;
    QLabel* LblDescThum = nullptr;
    QLabel* LblNoteThum = nullptr;
    QLineEdit* LbltTitleThum = nullptr;
    QLineEdit* LbltDescThum = nullptr;
    QLineEdit* LbltNoteThum = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LblDoc = nullptr;      // serial number of the source document
    QLabel* Label3 = nullptr;
    QLabel* LblRef = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* LblTit = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* LblDes = nullptr;

    // ---- "Send File To": the destination picked in the tree
    QGroupBox* Frame1 = nullptr;
    QLabel* FileNameLbl = nullptr;
    QLabel* LblCategory = nullptr;   // category path, then the destination's serial number
    QLabel* DimensionsLbl = nullptr;
    QLabel* LblNoRuj = nullptr;
    QLabel* BitDepthLbl = nullptr;
    QLabel* LblTitle = nullptr;
    QLabel* ImageSizeLbl = nullptr;
    QLabel* LblDesc = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LblOwner = nullptr;

    QFrame* Shape2 = nullptr;
    QPushButton* OKBtn = nullptr;
    // Hidden: the SerialNo and CatId of the document picked, as stored.
    QvListBox* List1 = nullptr;
    QvListBox* List2 = nullptr;

    // Saves the selection values, builds the tree and shows the media.
    void Form_Load() override;
    // Gives the selection values back, however the dialog closes.
    void Form_Unload(bool& Cancel) override;
    // Open the media as the strip does (its rights tested there).
    void ImageThum_DblClick();
    void ImgPreview_Click();
    // Takes the node as the destination: a document fills "Send File To" and enables OK; the
    // root, a category, a document without its row or a path with a missing level disable it.
    void TreeView_NodeClick(QvNode Node);
    void List1_Click();
    void List2_Click();
    // Checks and sends: not into the source document; the source's rights again; a user other
    // than an administrator only into a document he owns (stored owner); no media of the same
    // stored name there already. Says what happened.
    void OKBtn_Click();

private:
    void ShowMediaInfo();
    // The destination: the document picked in the tree, else CurNodeText (before any click, the
    // shown document).
    QString destination() const;
    QString savedNodeKey;
    QString savedNodeText;
    int savedChildCount = 0;
};
