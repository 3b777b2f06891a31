/*
 * Builds a fixed-size dialog that shows the media selected in the main data window's strip next to
 * a tree of documents, and sends that media into the document picked in the tree. Form_Load saves
 * the shared current-node globals before the tree is built, because each node click overwrites
 * CurNodeKey, CurNodeText and ChildCount, and Form_Unload puts them back for the main window. A
 * node click fills two hidden lists through ModTVSendTo and enables OK only when a document and
 * its whole category path are found. OK checks that the target is another document and that rights
 * allow the change, then prepares the copy, sends it and reports one of four outcomes.
 */
#include "catalogue/ImageInfoFrm.h"

#include <QTreeWidget>
#include <tuple>

#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "catalogue/ModTV.h"
#include "catalogue/ModTVSendTo.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "platform/widgets/Colors.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Twips.h"
#include "records/ModCUT.h"

namespace {

const QString TagOK = QStringLiteral("OKBtn_Click: ImageInfoFrm");
const QString MsgSame = QStringLiteral("Cannot Send Media Into Same Document !");
const QString MsgDenied = QStringLiteral("Operation Denied !");
const QString MsgNotOwned = QStringLiteral("Operation Denied! Moderator Can Only Manages Owned Documents!");
const QString MsgExists = QStringLiteral("Media Already Exist in Selected Destination Document !");
const QString MsgSent = QStringLiteral("Data Has Been Send !");
const QString MsgNotSent = QStringLiteral("Data Not Send ! Nothing has been written.");

constexpr quint32 IndexBack = 0xA5763D;
constexpr quint32 ValueBack = 0xD98E4A;
constexpr quint32 CaptionFore = 0x404040;

using Forms::make;

// A gray caption 255 twips high; Twips::Place turns the twip position and size into pixels.
QLabel* caption(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* l = make<QLabel>(parent, name);
    l->setText(QString::fromLatin1(text));
    Colors::SetForeColor(l, CaptionFore);
    Twips::Place(l, left, top, width, 255);
    return l;
}

// One row of a frame: a caption and its value (white on blue), the value's top at top.
std::pair<QLabel*, QLabel*> row(QWidget* frame, const char* captionName, const char* text, const char* valueName, int top) {
    auto* v = make<QLabel>(frame, valueName);
    Colors::SetBackColor(v, ValueBack);
    Colors::SetForeColor(v, Colors::White);
    Twips::Place(v, 1700, top, 4800, 285);
    // The caption sits 15 twips below the value's top, so the 255-high caption is centred on the
    // 285-high value: (285 - 255) / 2 = 15.
    return {caption(frame, captionName, text, 150, top + 15, 1500), v};
}

}  // namespace

ImageInfoFrm::ImageInfoFrm() {
    setWindowTitle(QStringLiteral("Send Media To Selected Document"));
    setFont(DesignFont("Verdana", 8.25));
    // 11280 by 7080 twips, converted to pixels, so the twip layout below fits exactly.
    setFixedSize(Twips::toPixels(11280), Twips::toPixels(7080));

    TreeView = make<QvTreeView>(this, "TreeView");
    TreeView->setFont(DesignFont("Lucida Sans Unicode", 8.25));
    Twips::Place(TreeView, 60, 60, 4380, 6300);
    ilSmallIcons = new QvImageList(this);
    ilSmallIcons->setObjectName(QStringLiteral("ilSmallIcons"));

    // ---- the media and its document
    Frame2 = make<QGroupBox>(this, "Frame2");
    Frame2->setTitle(QStringLiteral("Selected File Info"));
    Twips::Place(Frame2, 4530, 60, 6660, 3840);
    LblIndex = make<QLabel>(Frame2, "LblIndex");
    LblIndex->setAlignment(Qt::AlignCenter);
    Colors::SetBackColor(LblIndex, IndexBack);
    Colors::SetForeColor(LblIndex, Colors::White);
    Twips::Place(LblIndex, 150, 300, 1185, 300);
    lblName = make<QLabel>(Frame2, "lblName");
    Twips::Place(lblName, 1425, 300, 4500, 300);
    ImgPreview = make<QvLabelButton>(Frame2, "ImgPreview");
    ImgPreview->setPixmap(QPixmap::fromImage(MainPictures::ToolPicture(6)));
    ImgPreview->setAlignment(Qt::AlignCenter);
    ImgPreview->setToolTip(QStringLiteral("Preview Media"));
    Twips::Place(ImgPreview, 6120, 285, 330, 330);
    ImageThum = make<QvImageView>(Frame2, "ImageThum");
    ImageThum->setStretch(true);
    ImageThum->setBorderStyle(1);
    Twips::Place(ImageThum, 150, 690, 1185, 1230);
    LblTitleThum = caption(Frame2, "LblTitleThum", "Title", 1425, 720, 600);
    LblDescThum = caption(Frame2, "LblDescThum", "Desc.", 1425, 1080, 600);
    LblNoteThum = caption(Frame2, "LblNoteThum", "Note", 1425, 1530, 600);
    // The read-only boxes share one column: left 2070, width 4380; only their tops and heights
    // differ.
    auto box = [&](const char* name, int top, int height) {
        auto* b = make<QLineEdit>(Frame2, name);
        b->setReadOnly(true);
        Twips::Place(b, 2070, top, 4380, height);
        return b;
    };
    LbltTitleThum = box("LbltTitleThum", 690, 315);
    LbltDescThum = box("LbltDescThum", 1050, 420);
    LbltNoteThum = box("LbltNoteThum", 1500, 420);
    Line1 = make<QFrame>(Frame2, "Line1");
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Twips::Place(Line1, 150, 2040, 6360, 30);
    // Each row returns its caption and value as a pair that std::tie splits into the two members;
    // these rows are 390 twips apart (2205, 2595, 2985, 3375).
    std::tie(Label1, LblDoc) = row(Frame2, "Label1", "Document:", "LblDoc", 2205);
    std::tie(Label3, LblRef) = row(Frame2, "Label3", "Reference No:", "LblRef", 2595);
    std::tie(Label5, LblTit) = row(Frame2, "Label5", "Title:", "LblTit", 2985);
    std::tie(Label7, LblDes) = row(Frame2, "Label7", "Description:", "LblDes", 3375);

    // ---- the destination
    Frame1 = make<QGroupBox>(this, "Frame1");
    Frame1->setTitle(QStringLiteral("Send File To"));
    Twips::Place(Frame1, 4530, 3990, 6660, 2370);
    // The destination rows are cleared on each node click; LblCategory gets the category path and
    // the found document's text appended.
    std::tie(FileNameLbl, LblCategory) = row(Frame1, "FileNameLbl", "Document:", "LblCategory", 315);
    std::tie(DimensionsLbl, LblNoRuj) = row(Frame1, "DimensionsLbl", "Reference No:", "LblNoRuj", 705);
    std::tie(BitDepthLbl, LblTitle) = row(Frame1, "BitDepthLbl", "Title:", "LblTitle", 1095);
    std::tie(ImageSizeLbl, LblDesc) = row(Frame1, "ImageSizeLbl", "Description:", "LblDesc", 1485);
    std::tie(Label2, LblOwner) = row(Frame1, "Label2", "Owner:", "LblOwner", 1875);

    Shape2 = make<QFrame>(this, "Shape2");
    Colors::SetBackColor(Shape2, Colors::White);
    Twips::Place(Shape2, 0, 6450, 11280, 630);
    OKBtn = make<QPushButton>(this, "OKBtn");
    OKBtn->setText(QStringLiteral("OK"));
    Twips::Place(OKBtn, 9870, 6555, 1200, 420);
    // Keeps the button above the white band Shape2 it is placed on.
    OKBtn->raise();

    // Never shown: they hold what AddChild2List_SendTo finds for a node, and the two click
    // handlers keep them on the same row.
    List1 = make<QvListBox>(this, "List1");
    List2 = make<QvListBox>(this, "List2");
    List1->hide();
    List2->hide();

    connect(TreeView, &QvTreeView::NodeClick, this, [this](const QString& key) { TreeView_NodeClick(TreeView->Node(key)); });
    connect(ImageThum, &QvImageView::DblClick, this, &ImageInfoFrm::ImageThum_DblClick);
    connect(ImgPreview, &QvLabelButton::Click, this, &ImageInfoFrm::ImgPreview_Click);
    connect(List1, &QvListBox::Click, this, &ImageInfoFrm::List1_Click);
    connect(List2, &QvListBox::Click, this, &ImageInfoFrm::List2_Click);
    connect(OKBtn, &QPushButton::clicked, this, &ImageInfoFrm::OKBtn_Click);
}

void ImageInfoFrm::Form_Load() {
    using namespace ModHeader;
    // Saved before the tree is built, since every node click rewrites these three shared values.
    savedNodeKey = CurNodeKey;
    savedNodeText = CurNodeText;
    savedChildCount = ChildCount;
    ModTVSendTo::SetImgList_SendTo();
    ModTVSendTo::FormTree_SendTo();
    ShowMediaInfo();
}

// The cancel flag is not touched, so unloading always goes ahead after the node state is restored.
void ImageInfoFrm::Form_Unload(bool&) {
    using namespace ModHeader;
    CurNodeKey = savedNodeKey;
    CurNodeText = savedNodeText;
    ChildCount = savedChildCount;
}

void ImageInfoFrm::ShowMediaInfo() {
    using namespace ModHeader;
    FrmMainData& m = Form<FrmMainData>();
    const int k = CurThumIdx;
    // For a cell that holds no media the media fields keep what they showed before; the document
    // rows below are filled either way.
    if (m.IsMediaCell(k)) {
        LblIndex->setText(m.LblIndex[k]->text());
        lblName->setText(m.lblName[k]->text());
        // As the strip shows them now, edits not yet saved included.
        LbltTitleThum->setText(m.LbltTitleThum[k]->text());
        LbltDescThum->setText(m.LbltDescThum[k]->text());
        LbltNoteThum->setText(m.LbltNoteThum[k]->text());
        const QString picture = MainPictures::MediaPicture(ThumArr[size_t(k)]);
        // The pending picture is set first, so it is in place whether the view is then cleared or
        // loaded.
        ImageThum->SetPending(MainPictures::PendingPicture(ThumArr[size_t(k)]));
        if (picture.isEmpty())
            ImageThum->Clear();
        else
            ImageThum->LoadFile(picture);
    }
    LblDoc->setText(m.LblHeader->text());
    LblRef->setText(m.TxtNoRuj->text());
    LblTit->setText(m.TxtTitle->text());
    LblDes->setText(m.TxtDesc->toPlainText());
}

// Opens through the main window, so its view rights and copy steps apply to the same cell the
// strip has selected.
void ImageInfoFrm::ImageThum_DblClick() { Form<FrmMainData>().OpenThumMedia(ModHeader::CurThumIdx); }
void ImageInfoFrm::ImgPreview_Click() { ImageThum_DblClick(); }

void ImageInfoFrm::TreeView_NodeClick(QvNode Node) {
    if (!Node) return;
    using namespace ModHeader;
    CurNodeKey = Node.Key();
    CurNodeText = Node.Text();
    ChildCount = Node.Children();

    List1->Clear();
    List2->Clear();
    for (QLabel* l : {LblCategory, LblNoRuj, LblTitle, LblDesc, LblOwner}) l->clear();

    // The root, and nodes ChkRecTv rejects, skip the lookup: List2 stays empty, found is false and
    // OK is disabled.
    if (CurNodeKey != ModTV::RootKey && ModTV::ChkRecTv(CurNodeKey)) {
        ModTVSendTo::AddChild2List_SendTo(CurNodeText);
        if (List1->ListCount() > 0) {
            List1->setListIndex(0);
            ModTVSendTo::RetDataCUT_SendTo();
        }
    }
    // A document found: its category stands for the node from here on.
    const bool found = !List2->Text().isEmpty();
    if (found) CurNodeKey = List2->Text();

    bool pathFound = true;
    if (CurNodeKey != ModTV::RootKey) {
        // Level 1 first: "C01", "C0102", ...
        for (int n = 3; n <= CurNodeKey.size() && pathFound; n += 2) pathFound = ModTVSendTo::CatPath_SendTo(CurNodeKey.left(n));
        // The document found is added after the category path the level checks built.
        if (pathFound) LblCategory->setText(LblCategory->text() + List1->Text());
    }
    OKBtn->setEnabled(found && pathFound);
}

// Both lists move together, so their rows keep describing the same document.
void ImageInfoFrm::List1_Click() { List2->setListIndex(List1->ListIndex()); }
void ImageInfoFrm::List2_Click() { List1->setListIndex(List2->ListIndex()); }

// The first listed document, not the selected row; with an empty list the clicked node's text is
// used.
QString ImageInfoFrm::destination() const {
    return List1->ListCount() > 0 ? List1->List(0) : ModHeader::CurNodeText;
}

void ImageInfoFrm::OKBtn_Click() {
    using namespace ModHeader;
    const int k = CurThumIdx;
    // Ignores a disabled button and any index outside the record array, including 0.
    if (!OKBtn->isEnabled() || k < 1 || k >= int(ThumArr.size())) return;
    // Held as a value, so the checks and the send below all use this one record.
    const ThumRec source = ThumArr[size_t(k)];
    const QString target = destination();
    // Serial numbers are unique whatever their letter case.
    if (target.compare(LblDoc->text(), Qt::CaseInsensitive) == 0 ||
        target.compare(source.SerialNo, Qt::CaseInsensitive) == 0) {
        Dlg::MsgBox(MsgSame, Dlg::vbInformation);
        return;
    }
    // In media-search mode nothing is sent; otherwise the source document's stored rights must
    // allow a change.
    if (MediaSearchMode || !ModCUT::MayChangeDocCUT(source.SerialNo, TagOK)) {
        Dlg::MsgBox(MsgDenied, Dlg::vbCritical);
        return;
    }
    // Whose document it is, from its stored owner: not whose name it shows.
    if (!Rights::IsAdmin() && !ModCUT::MayChangeDocCUT(target, TagOK)) {
        Dlg::MsgBox(MsgNotOwned, Dlg::vbInformation);
        return;
    }
    // The storage of the destination's media decides how the copy is kept; reading and sealing
    // happen before the transaction that counts, checks and writes.
    ModTVSendTo::HowManyRec(target);
    const auto copy = ModTVSendTo::PrepareCopy_SendTo();
    // A copy that could not be prepared counts as Failed, and no send is tried.
    const ModTVSendTo::SendResult sent = copy ? ModTVSendTo::Send_SendTo(target, *copy) : ModTVSendTo::SendResult::Failed;
    switch (sent) {
    case ModTVSendTo::SendResult::Sent: Dlg::MsgBox(MsgSent, Dlg::vbInformation); break;
    case ModTVSendTo::SendResult::Duplicate: Dlg::MsgBox(MsgExists, Dlg::vbInformation); break;
    case ModTVSendTo::SendResult::Failed: Dlg::MsgBox(MsgNotSent, Dlg::vbCritical); break;
    // Refused shows text built for the destination instead of a fixed message.
    case ModTVSendTo::SendResult::Refused: Dlg::MsgBox(ModTVSendTo::SealedToFilesText(target), Dlg::vbExclamation); break;
    }
}
