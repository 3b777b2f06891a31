// The entry window's media cards: the template card, the highlight, the card events and the
// scroll bar. ModNewThum builds and lays out the cards.
#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "core/FrmMediaCopy.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/CardStrip.h"
#include "platform/Colors.h"
#include "platform/Twips.h"

namespace {

constexpr int CardWidth = 6705;
constexpr int CardHeight = 1785;

// Colours &HBBGGRR.
constexpr quint32 CardBack = 0xE0E0E0;          // (224, 224, 224)
constexpr quint32 CardBackSelected = 0x8FDAE4;  // (228, 218, 143)
constexpr quint32 NameBack = 0xCCB391;          // (145, 179, 204)
constexpr quint32 NameBackSelected = 0xA5763D;  // (61, 118, 165)
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Black = 0x000000;

}  // namespace

void FrmNew::SetupCards() {
    using CardStrip::Element;
    Media.assign(2, nullptr);
    ImageThum.assign(2, nullptr);
    LblIndex.assign(2, nullptr);
    lblName.assign(2, nullptr);
    LblTitleThum.assign(2, nullptr);
    LbltTitleThum.assign(2, nullptr);
    LblDescThum.assign(2, nullptr);
    LbltDescThum.assign(2, nullptr);
    LblNoteThum.assign(2, nullptr);
    LbltNoteThum.assign(2, nullptr);
    ImgtUpdate.assign(2, nullptr);

    QFrame* card = Element<QFrame>(ThumRow, "Media", 1);
    Colors::SetBackColor(card, CardBack);
    Twips::Place(card, 0, 0, CardWidth, CardHeight);
    Media[1] = card;

    ImageThum[1] = Element<QvImageView>(card, "ImageThum", 1);
    ImageThum[1]->setStretch(true);
    Twips::Place(ImageThum[1], 75, 420, 1140, 1275);

    LblIndex[1] = Element<QLabel>(card, "LblIndex", 1);
    LblIndex[1]->setAlignment(Qt::AlignCenter);
    Colors::SetBackColor(LblIndex[1], NameBack);
    Colors::SetForeColor(LblIndex[1], White);
    Twips::Place(LblIndex[1], 90, 75, 1140, 300);

    lblName[1] = Element<QLabel>(card, "lblName", 1);
    lblName[1]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblName[1]->setIndent(4);
    Colors::SetBackColor(lblName[1], NameBack);
    Colors::SetForeColor(lblName[1], Colors::WindowText);
    Twips::Place(lblName[1], 1755, 75, 4845, 300);

    auto caption = [&](const char* name, const char* text, int top, int height) {
        auto* l = Element<QLabel>(card, name, 1);
        l->setText(QString::fromLatin1(text));
        Twips::Place(l, 1275, top, 510, height);
        return l;
    };
    auto box = [&](const char* name, int top, int height) {
        auto* b = Element<QLineEdit>(card, name, 1);
        Colors::SetBackColor(b, White);
        Twips::Place(b, 1755, top, 4845, height);
        return b;
    };
    LblTitleThum[1] = caption("LblTitleThum", "Title", 405, 255);
    LbltTitleThum[1] = box("LbltTitleThum", 420, 315);
    LblDescThum[1] = caption("LblDescThum", "Desc.", 810, 255);
    LbltDescThum[1] = box("LbltDescThum", 795, 420);
    LblNoteThum[1] = caption("LblNoteThum", "Note", 1290, 255);
    LbltNoteThum[1] = box("LbltNoteThum", 1260, 435);

    ImgtUpdate[1] = Element<QLabel>(card, "ImgtUpdate", 1);
    ImgtUpdate[1]->setPixmap(QPixmap::fromImage(MainPictures::Command("update")));
    ImgtUpdate[1]->setAlignment(Qt::AlignCenter);
    ImgtUpdate[1]->setToolTip(QStringLiteral("Update Record Information"));
    Twips::Place(ImgtUpdate[1], 6255, 90, 240, 240);

    card->hide();
    connect(ImageThum[1], &QvImageView::Click, this, [this] { ImageThum_Click(1); });
    connect(ImageThum[1], &QvImageView::DblClick, this, [this] { ImageThum_DblClick(1); });
    connect(VScr, &QvVScrollBar::Change, this, &FrmNew::VScr_Change);
    connect(VScr, &QvVScrollBar::Scroll, this, &FrmNew::VScr_Scroll);
}

void FrmNew::tClearColor() {
    for (int k = 1; k <= ThumCards(); ++k) {
        Colors::SetForeColor(lblName[k], Black);
        Colors::SetBackColor(lblName[k], NameBack);
        Colors::SetBackColor(LblIndex[k], NameBack);
        Colors::SetBackColor(Media[k], CardBack);
        ImageThum[k]->setBorderStyle(0);
    }
}

void FrmNew::HighlightCard(int Index) {
    if (Index < 1 || Index > ThumCards()) return;
    Colors::SetForeColor(lblName[Index], White);
    Colors::SetBackColor(lblName[Index], NameBackSelected);
    Colors::SetBackColor(LblIndex[Index], NameBackSelected);
    Colors::SetBackColor(Media[Index], CardBackSelected);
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
    DispErr(FrmMediaCopy::IsBareName(name) ? FrmMainData::OpenFileResult(ModHeader::TempDir + name)
                                           : ErrFileNotFound);
}

void FrmNew::DispErr(int code) { Form<FrmMainData>().DispErr(code); }

void FrmNew::VScr_Change() { CardStrip::FollowScroll(VScr, ThumRow); }
void FrmNew::VScr_Scroll() { VScr_Change(); }
