// The thumbnail strip: cells, layouts, scroll bar and ClearColor.
#include <QSignalBlocker>
#include <array>

#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/CardStrip.h"
#include "platform/Colors.h"
#include "platform/Thumbnails.h"
#include "platform/Twips.h"
#include "records/ModCUT.h"

namespace {

constexpr int CellWidth = 5745;
constexpr int CellHeight = 1725;
constexpr int RowWidth = 2 * CellWidth + 315;   // 11805: two cells and the row's margin
constexpr int FirstTop = 15;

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

// A photo kept as a file of the media folder: its cell shows the file itself.
bool isPhotoFile(const ThumRec& r) { return r.Folder && r.MediaiD == QLatin1String("01"); }

// A photo that cannot be read, or is over the decoding budget, shows its type's picture.
void showUnreadable(FrmMainData& f, int k) {
    if (isPhotoFile(ModHeader::ThumArr[size_t(k)]))
        f.ImageThum[k]->LoadFile(ModHeader::ServerImagePath + Pictures::UnreadableImagePicture());
}

}  // namespace

// Builds the template cell (hidden until the strip is first filled) and connects the bar.
void FrmMainData::SetupStrip() {
    const CardStrip::Layout l{
        .card = {0, FirstTop, CellWidth, CellHeight}, .picture = {75, 405, 1185, 1230}, .index = {75, 60, 1185, 300},
        .name = {1785, 60, 3540, 300}, .update = {5415, 75, 240, 240}, .title = {"Title", 390, 165, 405, 315},
        .desc = {"Desc", 735, 255, 750, 420}, .note = {"Note", 1185, 255, 1200, 435}, .captionLeft = 1335,
        .captionWidth = 510, .boxLeft = 1785, .boxWidth = 3885, .font = DesignFont("Verdana", 8.25),
        .nameFont = DesignFont("AvantGarde", 12), .textColor = Colors::DarkGrey};
    CardStrip::BuildTemplate(*this, ThumRow, l, QPixmap::fromImage(MainPictures::Command("update")));

    // The row: two cells wide, one row high while the strip is empty.
    Twips::Place(ThumRow, -15, -15, RowWidth, CellHeight);

    // The bar counts twips of the row: a click on an arrow moves a fifth of a row, on the
    // track one row.
    VScr->setSmallChange(CellHeight / 5);
    VScr->setLargeChange(CellHeight);
    connect(VScr, &QvVScrollBar::Change, this, &FrmMainData::VScr_Change);
    connect(VScr, &QvVScrollBar::Scroll, this, &FrmMainData::VScr_Scroll);

    StripPictures = new QvThumbLoader(this);
    connect(StripPictures, &QvThumbLoader::Ready, this, &FrmMainData::StripPictureReady);
    connect(StripPictures, &QvThumbLoader::Done, this, &FrmMainData::StripLoaded);
}

void FrmMainData::ClearThumCUT() {
    // A picture still being made belongs to the document that goes.
    StripPictures->Cancel();
    // Every cell that exists, whatever MediaCount says: it may count more cells than were built
    // (a document whose media were listed but not shown) or fewer (a caller that reset it first),
    // and a cell left behind would show another document's media.
    for (int k = ThumCells(); k >= 1; --k) {
        if (k == 1)
            for (QWidget* w : CardStrip::CardControls(*this, 1)) w->hide();
        else
            CardStrip::DropCard(*this, k);
    }
    ThumRow->resize(ThumRow->width(), Media[1]->height());
}

void FrmMainData::LoadThumCtlCUT(int k) {
    // Cells are made in order after the template; any other number has no cell to make.
    if (k != ThumCells() + 1 || k < 2) return;
    CardStrip::CopyCard(*this, k);
    WireCell(k);
}

void FrmMainData::DisplayThumCUT() {
    using namespace ModHeader;
    const int n = int(ThumArr.size()) - 1;
    // A strip that was not emptied keeps no cell beyond the new list.
    for (int k = ThumCells(); k > std::max(n, 1); --k) CardStrip::DropCard(*this, k);
    MediaCount = 0;
    // The cells name their pictures here; the pictures are made off the window's thread.
    std::vector<QvThumbLoader::Job> jobs;
    for (int i = 1; i <= n; ++i) {
        ++MediaCount;
        if (MediaCount != 1 && MediaCount > ThumCells()) LoadThumCtlCUT(MediaCount);
        const ThumRec& r = ThumArr[i];
        QvImageView* view = ImageThum[i];
        // A type without a picture shows none, never the picture of another media.
        const QString picture = MainPictures::MediaPicture(r);
        if (picture.isEmpty())
            view->Clear();
        else if (!view->LoadFileLater(picture))
            showUnreadable(*this, i);
        if (view->Pending())
            // Only a media file of the media folder goes into the shared cache: a media stored
            // in the database shows a type picture, and its contents go nowhere.
            jobs.push_back({i, {picture, view->PictureBox(), view->Stretch(), isPhotoFile(r)}});
        lblName[i]->setText(r.FileWithExt);
        LblIndex[i]->setText(QStringLiteral("Media No %1").arg(i));
        LbltTitleThum[i]->setText(r.Title);
        LbltDescThum[i]->setText(r.tDesc);
        LbltNoteThum[i]->setText(r.Note);
    }
    SusunThumCUT();

    // The cells in view are made first; the rest start when those are shown.
    std::vector<QvThumbLoader::Job> visible, hidden;
    for (QvThumbLoader::Job& job : jobs) {
        const QWidget* view = ImageThum[job.cell];
        const QRect inArea(view->mapTo(ThumArea, QPoint(0, 0)), view->size());
        (inArea.intersects(ThumArea->rect()) ? visible : hidden).push_back(std::move(job));
    }
    StripPictures->Start(std::move(visible), std::move(hidden));
}

bool FrmMainData::StripLoading() const { return StripPictures->Busy(); }

void FrmMainData::StripPictureReady(int k, const QString& file, const QSize& box, const QImage& image) {
    if (k < 1 || k > ThumCells() || k >= int(ModHeader::ThumArr.size())) return;
    QvImageView* view = ImageThum[k];
    if (!view->Pending() || view->FileName() != file) return;
    view->ShowDecoded(file, box, image);
    if (image.isNull()) showUnreadable(*this, k);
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

int FrmMainData::ShownMediaCount() const { return val(Label3->text()); }

void FrmMainData::ClearColor() { CardStrip::ClearLook(*this, std::min(ShownMediaCount(), ThumCells())); }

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
