/*
 * Builds the fixed-size about window from twip coordinates: a blue panel down the left side holds
 * the emblem, and two pictures and four word-wrapped labels sit to its right. The two helpers each
 * make one named child, a text label or a centred picture, and place it on its parent through
 * Twips::Place.
 */
#include "catalogue/frmSplash.h"

#include <QFrame>

#include "catalogue/FrmMainData_Pictures.h"
#include "platform/widgets/Colors.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Twips.h"

namespace {

constexpr quint32 PanelBlue = 0xB56D2F;   // &HBBGGRR of the mark's blue
constexpr quint32 Ink = 0x4F4137;
constexpr quint32 Grey = 0x6B6B6B;

// l, t, w and h are twips; word wrap lets the text break inside the width w.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font, quint32 colour, int l, int t,
              int w, int h) {
    auto* lbl = QvText::Label(text, parent);
    lbl->setObjectName(QString::fromLatin1(name));
    lbl->setFont(font);
    lbl->setWordWrap(true);
    Colors::SetForeColor(lbl, colour);
    Twips::Place(lbl, l, t, w, h);
    return lbl;
}

// The image is centred in its box and not scaled to fit it.
QLabel* picture(QWidget* parent, const char* name, const QImage& img, int l, int t, int w, int h) {
    auto* lbl = new QLabel(parent);
    lbl->setObjectName(QString::fromLatin1(name));
    lbl->setPixmap(QPixmap::fromImage(img));
    lbl->setAlignment(Qt::AlignCenter);
    Twips::Place(lbl, l, t, w, h);
    return lbl;
}

}  // namespace

frmSplash::frmSplash() {
    setObjectName("frmSplash");
    setWindowTitle(QStringLiteral("Quorvane"));
    setWindowIcon(MainPictures::WindowIcon());
    // Only the close control: no minimize, maximize or help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The height of 4800 twips equals the panel's, so the panel spans the whole window.
    setFixedSize(Twips::toPixels(7500), Twips::toPixels(4800));
    Colors::SetBackColor(this, Colors::White);

    auto* panel = new QFrame(this);
    panel->setObjectName("Frame1");
    Colors::SetBackColor(panel, PanelBlue);
    Twips::Place(panel, 0, 0, 2700, 4800);
    // 225 + 2250 + 225 = 2700, so the logo is centred across the panel's width.
    imgLogo = picture(panel, "imgLogo", MainPictures::Emblem(), 225, 300, 2250, 2250);
    Image1 = picture(this, "Image1", MainPictures::Cabinet(), 3000, 1800, 1800, 1800);
    // 5250 + 1800 = 7050, which stays inside the window's 7500-twip width.
    Image2 = picture(this, "Image2", MainPictures::MediaKinds(), 5250, 1800, 1800, 1800);

    // Each text label spans 3000 to 7350, just short of the right edge.
    lblProductName = label(this, "lblProductName", QStringLiteral("Quorvane"), DesignFont("Verdana", 24, true), Ink,
                           3000, 240, 4350, 600);
    lblVersion = label(this, "lblVersion", QStringLiteral("Quorvane Cartolex Edition\nVersion 2, Build 3"),
                       DesignFont("Verdana", 9, true), PanelBlue, 3000, 870, 4350, 480);
    lblPlatform = label(this, "lblPlatform", QStringLiteral("Windows Platform"), DesignFont("Verdana", 9), Ink, 3000,
                        1380, 4350, 300);
    lblWarning = label(this, "lblWarning",
                       QStringLiteral("Warning: this program is protected by copyright law and international "
                                      "treaties. Unauthorized reproduction or distribution of this program, or any "
                                      "portion of it, may result in severe civil and criminal penalties."),
                       DesignFont("Verdana", 7), Grey, 3000, 3750, 4350, 900);
    // Without this the notice would be centred vertically in its 900-twip box instead of starting
    // at its top.
    lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
