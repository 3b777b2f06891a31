// The thumbnail strip: cells, layouts, scroll bar and ClearColor.
#include <QSignalBlocker>
#include <array>

#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "core/FrmMediaCopy.h"
#include "core/ModHeader.h"
#include "platform/CardStrip.h"
#include "platform/Colors.h"
#include "platform/Twips.h"
#include "records/ModCUT.h"

namespace {

constexpr int CellWidth = 5745;
constexpr int CellHeight = 1725;
constexpr int RowWidth = 2 * CellWidth + 315;   // 11805: two cells and the row's margin
constexpr int FirstTop = 15;

constexpr quint32 NameBack = 0xCCB391;
constexpr quint32 CellBack = 0xE0E0E0;
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Black = 0x000000;
constexpr quint32 DarkGrey = 0x404040;

// The one number a caption holds, read as the windows read one: leading blanks, an optional
// sign and the digits that follow; 0 when there are none.
int val(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    int j = i;
    while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128) ++j;
    bool ok = false;
    const int n = t.left(j).toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

// Builds the template cell (hidden until the strip is first filled) and connects the bar.
void FrmMainData::SetupStrip() {
    CardStrip::EachArray(*this, [](auto& v) { v.assign(2, nullptr); });

    QFrame* cell = CardStrip::Element<QFrame>(ThumRow, "Media", 1);
    Colors::SetBackColor(cell, CellBack);
    Twips::Place(cell, 0, FirstTop, CellWidth, CellHeight);
    Media[1] = cell;

    ImageThum[1] = CardStrip::Element<QvImageView>(cell, "ImageThum", 1);
    ImageThum[1]->setStretch(true);
    Twips::Place(ImageThum[1], 75, 405, 1185, 1230);

    const QFont verdana = DesignFont("Verdana", 8.25);
    LblIndex[1] = CardStrip::Element<QLabel>(cell, "LblIndex", 1);
    LblIndex[1]->setFont(verdana);
    LblIndex[1]->setAlignment(Qt::AlignCenter);
    Colors::SetBackColor(LblIndex[1], NameBack);
    Colors::SetForeColor(LblIndex[1], White);
    Twips::Place(LblIndex[1], 75, 60, 1185, 300);

    lblName[1] = CardStrip::Element<QLabel>(cell, "lblName", 1);
    lblName[1]->setFont(DesignFont("AvantGarde", 12));
    lblName[1]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Colors::SetBackColor(lblName[1], NameBack);
    Colors::SetForeColor(lblName[1], Colors::WindowText);
    Twips::Place(lblName[1], 1785, 60, 3540, 300);

    auto caption = [&](const char* name, const char* text, int top, int height) {
        auto* l = CardStrip::Element<QLabel>(cell, name, 1);
        l->setText(QString::fromLatin1(text));
        l->setFont(verdana);
        Colors::SetForeColor(l, DarkGrey);
        Twips::Place(l, 1335, top, 510, height);
        return l;
    };
    auto box = [&](const char* name, int top, int height) {
        auto* b = CardStrip::Element<QLineEdit>(cell, name, 1);
        b->setFont(verdana);
        Colors::SetBackColor(b, White);
        Colors::SetForeColor(b, DarkGrey);
        Twips::Place(b, 1785, top, 3885, height);
        return b;
    };
    LblTitleThum[1] = caption("LblTitleThum", "Title", 390, 165);
    LbltTitleThum[1] = box("LbltTitleThum", 405, 315);
    LblDescThum[1] = caption("LblDescThum", "Desc", 735, 255);
    LbltDescThum[1] = box("LbltDescThum", 750, 420);
    LblNoteThum[1] = caption("LblNoteThum", "Note", 1185, 255);
    LbltNoteThum[1] = box("LbltNoteThum", 1200, 435);

    ImgtUpdate[1] = CardStrip::Element<QvLabelButton>(cell, "ImgtUpdate", 1);
    ImgtUpdate[1]->setPixmap(QPixmap::fromImage(MainPictures::Command("update")));
    ImgtUpdate[1]->setAlignment(Qt::AlignCenter);
    ImgtUpdate[1]->setToolTip(QStringLiteral("Update Record Information"));
    Twips::Place(ImgtUpdate[1], 5415, 75, 240, 240);

    cell->hide();
    // The row: two cells wide, one row high while the strip is empty.
    Twips::Place(ThumRow, -15, -15, RowWidth, CellHeight);

    // The bar counts twips of the row: a click on an arrow moves a fifth of a row, on the
    // track one row.
    VScr->setSmallChange(CellHeight / 5);
    VScr->setLargeChange(CellHeight);
    connect(VScr, &QvVScrollBar::Change, this, &FrmMainData::VScr_Change);
    connect(VScr, &QvVScrollBar::Scroll, this, &FrmMainData::VScr_Scroll);
}

namespace {

// Removes the last cell k (k >= 2) with every control in it. The controls leave the window at
// once; the objects go when control returns to the event loop, as the removal may run inside an
// event of the cell itself.
void dropCell(FrmMainData& f, int k) {
    CardStrip::Drop(f.Media[k]);
    CardStrip::EachArray(f, [k](auto& v) { v.resize(k); });
}

}  // namespace

void FrmMainData::ClearThumCUT() {
    // Every cell that exists, whatever MediaCount says: it may count more cells than were built
    // (a document whose media were listed but not shown) or fewer (a caller that reset it first),
    // and a cell left behind would show another document's media.
    for (int k = ThumCells(); k >= 1; --k) {
        if (k == 1)
            for (QWidget* w : CardStrip::CardControls(*this, 1)) w->hide();
        else
            dropCell(*this, k);
    }
    ThumRow->resize(ThumRow->width(), Media[1]->height());
}

void FrmMainData::LoadThumCtlCUT(int k) {
    // Cells are made in order after the template; any other number has no cell to make.
    if (k != ThumCells() + 1 || k < 2) return;
    QFrame* cell = CardStrip::CopyFrame(Media[1], k);
    Media.push_back(cell);
    ImageThum.push_back(CardStrip::CopyView(ImageThum[1], cell, k));
    lblName.push_back(CardStrip::CopyLabel(lblName[1], cell, k));
    LblIndex.push_back(CardStrip::CopyLabel(LblIndex[1], cell, k));
    LblTitleThum.push_back(CardStrip::CopyLabel(LblTitleThum[1], cell, k));
    LbltTitleThum.push_back(CardStrip::CopyEdit(LbltTitleThum[1], cell, k));
    LblDescThum.push_back(CardStrip::CopyLabel(LblDescThum[1], cell, k));
    LbltDescThum.push_back(CardStrip::CopyEdit(LbltDescThum[1], cell, k));
    LblNoteThum.push_back(CardStrip::CopyLabel(LblNoteThum[1], cell, k));
    LbltNoteThum.push_back(CardStrip::CopyEdit(LbltNoteThum[1], cell, k));
    auto* update = CardStrip::Element<QvLabelButton>(cell, "ImgtUpdate", k);
    CardStrip::CopyLook(ImgtUpdate[1], update);
    update->setPixmap(ImgtUpdate[1]->pixmap());
    update->setAlignment(ImgtUpdate[1]->alignment());
    ImgtUpdate.push_back(update);
}

void FrmMainData::DisplayThumCUT() {
    using namespace ModHeader;
    const int n = int(ThumArr.size()) - 1;
    // A strip that was not emptied keeps no cell beyond the new list.
    for (int k = ThumCells(); k > std::max(n, 1); --k) dropCell(*this, k);
    MediaCount = 0;
    for (int i = 1; i <= n; ++i) {
        ++MediaCount;
        if (MediaCount != 1 && MediaCount > ThumCells()) LoadThumCtlCUT(MediaCount);
        const ThumRec& r = ThumArr[i];
        // A type without a picture shows none, never the picture of another media.
        const QString picture = MainPictures::MediaPicture(r);
        if (picture.isEmpty())
            ImageThum[i]->Clear();
        else if (!ImageThum[i]->LoadFile(picture) && r.Folder && r.MediaiD == QLatin1String("01"))
            // A photo that cannot be read, or is over the decoding budget, shows its type's picture.
            ImageThum[i]->LoadFile(ModHeader::ServerImagePath + Pictures::UnreadableImagePicture());
        lblName[i]->setText(r.FileWithExt);
        LblIndex[i]->setText(QStringLiteral("Media No %1").arg(i));
        LbltTitleThum[i]->setText(r.Title);
        LbltDescThum[i]->setText(r.tDesc);
        LbltNoteThum[i]->setText(r.Note);
    }
    SusunThumCUT();
}

void FrmMainData::SusunThumCUT() {
    const int m = std::min(ModHeader::MediaCount, ThumCells());
    const int rowHeight = Media[1]->height();
    int rows = 1;
    int c = 0;
    for (int i = 1; i <= m; ++i) {
        ++c;
        if (i > 1) {
            const QRect before = Media[i - 1]->geometry();
            if (c == 3) {
                c = 1;
                ++rows;
                Media[i]->move(Media[1]->x(), before.bottom() + 1);
            } else {
                Media[i]->move(before.right() + 1, before.y());
            }
        }
        for (QWidget* w : CardStrip::CardControls(*this, i)) w->show();
        if (i > 1) ImageThum[i]->update();
    }
    ThumRow->resize(ThumRow->width(), rows * rowHeight);
    SetScrollThumCUT();
}

void FrmMainData::SetScrollThumCUT() {
    // The row goes back to its top whether or not it can scroll now: a layout switch that makes
    // the whole row fit must not leave its first cells out of view.
    CardStrip::FitScroll(VScr, ThumRow, ThumArea);
}

void FrmMainData::VScr_Change() { CardStrip::FollowScroll(VScr, ThumRow); }
void FrmMainData::VScr_Scroll() { VScr_Change(); }

void FrmMainData::SetThumLayout(bool normal) {
    if (normal) {
        Twips::Place(VScr, 15000, 5130, 285, 5220);
        Twips::Place(ThumArea, -15, -15, 11715, 5250);
        Twips::Place(Picture2, 3510, 5115, 11760, 5250);
    } else {
        Twips::Place(VScr, 15000, 1050, 285, 9300);
        Twips::Place(ThumArea, -15, -15, 11715, 9330);
        Twips::Place(Picture2, 3510, 1035, 11775, 9330);
    }
    LblHeader->resize(Twips::toPixels(normal ? 9000 : 11340), LblHeader->height());
    Image1->setVisible(normal);
    ModHeader::ThumNormalLayout = normal;
    SetScrollThumCUT();
}

void FrmMainData::ClearColor() {
    const int n = std::min(val(Label3->text()), ThumCells());
    for (int k = 1; k <= n; ++k) {
        Colors::SetForeColor(lblName[k], Black);
        Colors::SetBackColor(lblName[k], NameBack);
        Colors::SetBackColor(LblIndex[k], NameBack);
        Colors::SetBackColor(Media[k], CellBack);
        ImageThum[k]->setBorderStyle(0);
    }
}

void FrmMainData::ClearDataCUT() {
    for (QLineEdit* t : {TxtTitle, TxtNoRuj, TxtBil, TxtTindakan, TxtTarikhTerima, TxtDrpd, TxtKpd}) t->setText(QString());
    TxtDesc->setPlainText(QString());
    LstType->setText(QString());
    {
        // Emptying the box is no pick: the type list's selection stays as it is.
        const QSignalBlocker quiet(CmbSource);
        CmbSource->setText(QString());
    }
    for (QLineEdit* t : {TxtDateCatalog, TxtDate, TxtUserCatalog}) t->setText(QString());
    ChkPublic->setChecked(false);
}

namespace ModCUT {
void ClearThumCUT() { Form<FrmMainData>().ClearThumCUT(); }
void DisplayThumCUT() { Form<FrmMainData>().DisplayThumCUT(); }
void LoadThumCtlCUT(int k) { Form<FrmMainData>().LoadThumCtlCUT(k); }
void SusunThumCUT() { Form<FrmMainData>().SusunThumCUT(); }
void SetScrollThumCUT() { Form<FrmMainData>().SetScrollThumCUT(); }
void ClearDataCUT() { Form<FrmMainData>().ClearDataCUT(); }
}  // namespace ModCUT
