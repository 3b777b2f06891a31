// The entry window's media cards: the template card, the highlight, the card events and the
// scroll bar. ModNewThum builds and lays out the cards.
#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "entry/FrmNew.h"
#include "platform/widgets/CardStrip.h"

namespace {

// The entry window's card, in twips.
CardStrip::Layout cardLayout() {
    return {.card = {0, 0, 6705, 1785}, .picture = {75, 420, 1140, 1275}, .index = {90, 75, 1140, 300},
            .name = {1755, 75, 4845, 300}, .update = {6255, 90, 240, 240}, .title = {"Title", 405, 165, 420, 315},
            .desc = {"Desc.", 810, 255, 795, 420}, .note = {"Note", 1290, 255, 1260, 435}, .captionLeft = 1275,
            .captionWidth = 510, .boxLeft = 1755, .boxWidth = 4845, .nameIndent = 4};
}

}  // namespace

void FrmNew::SetupCards() {
    CardStrip::BuildTemplate(*this, ThumRow, cardLayout(), QPixmap::fromImage(MainPictures::Command("update")));
    CardStrip::WheelScrolls(ThumArea, VScr);
    WireCard(1);
    connect(VScr, &QvVScrollBar::Change, this, &FrmNew::VScr_Change);
    connect(VScr, &QvVScrollBar::Scroll, this, &FrmNew::VScr_Scroll);
}

void FrmNew::WireCard(int k) {
    connect(ImageThum[k], &QvImageView::Click, this, [this, k] { ImageThum_Click(k); });
    connect(ImageThum[k], &QvImageView::DblClick, this, [this, k] { ImageThum_DblClick(k); });
}

void FrmNew::tClearColor() { CardStrip::ClearLook(*this, ThumCards()); }

void FrmNew::HighlightCard(int Index) {
    if (Index < 1 || Index > ThumCards()) return;
    CardStrip::Highlight(*this, Index, false);
}

void FrmNew::ImageThum_Click(int Index) {
    if (Index < 1 || Index > std::min(ModHeader::NewThumCount, ThumCards())) return;
    tClearColor();
    HighlightCard(Index);
    LstImej->setListIndex(Index - 1);
}

void FrmNew::ImageThum_DblClick(int Index) {
    if (Index < 1 || Index > std::min(ModHeader::NewThumCount, ThumCards())) return;
    // The highlight and the selection stay together: the opened media is the selected one.
    ImageThum_Click(Index);
    const QString name = lblName[Index]->text();
    DispErr(SafeName::IsBareName(name) ? FrmMainData::OpenFileResult(ModHeader::TempDir + name)
                                           : ErrFileNotFound);
}

void FrmNew::DispErr(int code) { Form<FrmMainData>().DispErr(code); }

void FrmNew::VScr_Change() { CardStrip::FollowScroll(VScr, ThumRow); }
void FrmNew::VScr_Scroll() { VScr_Change(); }
