// The thumbnail strip: cells, layouts, scroll bar and ClearColor.
#include <QSignalBlocker>
#include <array>

#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/widgets/CardStrip.h"
#include "platform/widgets/Colors.h"
#include "platform/picture/Thumbnails.h"
#include "platform/system/Twips.h"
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

// Puts cell k in its place, two to a row (odd cells at the left, each row below the one before,
// no gap between cells), and shows it: its controls first, the card last, which shows them all in
// one go.
void showCell(FrmMainData& f, int k) {
    if (k > 1) {
        const QRect first = f.Media[1]->geometry();
        f.Media[k]->move(first.x() + (k - 1) % 2 * first.width(), first.y() + (k - 1) / 2 * first.height());
    }
    const auto controls = CardStrip::CardControls(f, k);
    for (auto w = controls.rbegin(); w != controls.rend(); ++w) (*w)->show();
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
    CardStrip::WheelScrolls(ThumArea, VScr);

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
    connect(StripPictures, &QvThumbLoader::Done, this, &FrmMainData::stripStepDone);
    StripCells = new QTimer(this);
    StripCells->setObjectName("StripCells");
    StripCells->setSingleShot(true);
    StripCells->setInterval(0);
    connect(StripCells, &QTimer::timeout, this, &FrmMainData::StripMoreCells);
}

void FrmMainData::ClearThumCUT() {
    // A picture still being made, or a cell still to be built, belongs to the document that goes.
    StripPictures->Cancel();
    StripCells->stop();
    m_earlyPictures.clear();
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
    // A cell made while the cells are being arranged takes drops as the others do.
    ImageThum[k]->setAcceptDrops(ArrangeMode && k <= ShownMediaCount());
}

// Makes cell k when it does not exist yet and fills it from ThumArr(k); a picture made for it
// before it existed is handed over now.
void FrmMainData::fillCell(int k) {
    if (k > ThumCells()) LoadThumCtlCUT(k);
    const ThumRec& r = ModHeader::ThumArr[size_t(k)];
    QvImageView* view = ImageThum[k];
    // A type without a picture shows none, never the picture of another media.
    const QString picture = MainPictures::MediaPicture(r);
    // A photo's cell shows its type's picture until its own comes, so it is never blank.
    view->SetPending(MainPictures::PendingPicture(r));
    if (picture.isEmpty())
        view->Clear();
    else if (!view->AwaitFile(picture))
        showUnreadable(*this, k);
    lblName[k]->setText(r.FileWithExt);
    LblIndex[k]->setText(QStringLiteral("Media No %1").arg(k));
    LbltTitleThum[k]->setText(r.Title);
    LbltDescThum[k]->setText(r.tDesc);
    LbltNoteThum[k]->setText(r.Note);
    if (const auto early = m_earlyPictures.find(k); early != m_earlyPictures.end()) {
        const EarlyPicture p = std::move(early->second);
        m_earlyPictures.erase(early);
        StripPictureReady(k, p.file, p.box, p.image);
    }
}

void FrmMainData::DisplayThumCUT() {
    using namespace ModHeader;
    const int n = int(ThumArr.size()) - 1;
    StripCells->stop();
    m_earlyPictures.clear();
    // A strip that was not emptied keeps no cell beyond the new list.
    for (int k = ThumCells(); k > std::max(n, 1); --k) CardStrip::DropCard(*this, k);
    MediaCount = std::max(n, 0);

    // Now: the cells the viewport can show (the rows it holds and the one it cuts), and those
    // that exist already, so that none shows another media.
    const int inView = 2 * (ThumArea->height() / std::max(1, Media[1]->height()) + 1);
    m_nextCell = 1;
    const int now = std::min(n, std::max(inView, ThumCells()));
    for (; m_nextCell <= now; ++m_nextCell) fillCell(m_nextCell);
    SusunThumCUT();
    if (m_nextCell <= n) StripCells->start();

    // Every cell's picture is made off the window's thread, its header read there too: the cells
    // in view first; a cell still to be built takes the template's picture size.
    std::vector<QvThumbLoader::Job> visible, hidden;
    for (int i = 1; i <= n; ++i) {
        const ThumRec& r = ThumArr[size_t(i)];
        const QString picture = MainPictures::MediaPicture(r);
        const QvImageView* view = ImageThum[i <= ThumCells() ? i : 1];
        if (picture.isEmpty() || view->PictureBox().isEmpty() || (i <= ThumCells() && !view->Pending())) continue;
        // Only a media file of the media folder goes into the thumbnail cache: a media stored in
        // the database shows a type picture, and its contents go nowhere.
        QvThumbLoader::Job job{i, {picture, view->PictureBox(), view->Stretch(), isPhotoFile(r)}};
        const bool seen = i <= ThumCells() &&
                          QRect(view->mapTo(ThumArea, QPoint(0, 0)), view->size()).intersects(ThumArea->rect());
        (seen ? visible : hidden).push_back(std::move(job));
    }
    StripPictures->Start(std::move(visible), std::move(hidden));
}

void FrmMainData::StripMoreCells() {
    const int n = int(ModHeader::ThumArr.size()) - 1;
    // Few enough cells that one batch keeps the window's thread well under a frame's worth of
    // tens of milliseconds.
    constexpr int CellsPerBatch = 6;
    for (int made = 0; made < CellsPerBatch && m_nextCell <= n; ++made, ++m_nextCell) {
        fillCell(m_nextCell);
        showCell(*this, m_nextCell);
    }
    if (m_nextCell <= n)
        StripCells->start();
    else
        stripStepDone();
}

bool FrmMainData::StripLoading() const { return StripPictures->Busy() || StripCells->isActive(); }

void FrmMainData::stripStepDone() {
    if (!StripLoading()) emit StripLoaded();
}

void FrmMainData::StripPictureReady(int k, const QString& file, const QSize& box, const QImage& image) {
    if (k < 1 || k >= int(ModHeader::ThumArr.size())) return;
    if (k > ThumCells()) {
        m_earlyPictures[k] = {file, box, image};
        return;
    }
    QvImageView* view = ImageThum[k];
    if (!view->Pending() || view->FileName() != file) return;
    view->ShowDecoded(file, box, image);
    if (image.isNull()) showUnreadable(*this, k);
}

void FrmMainData::SusunThumCUT() {
    const int m = std::min(ModHeader::MediaCount, ThumCells());
    for (int i = 1; i <= m; ++i) showCell(*this, i);
    // As tall as every cell the strip counts makes it, those still to be built included.
    ThumRow->resize(ThumRow->width(), std::max(1, (ModHeader::MediaCount + 1) / 2) * Media[1]->height());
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
