/*
 * Builds a fixed-size dialog that offers two picture buttons, each beside a wrapped label, with
 * both pictures drawn in code by QPainter. Clicking a button stores its choice in
 * ModHeader::InputMechanism, 1 for the folder button or 2 for the scanner button, and then closes
 * the form through UnloadMe. Closing by any other means leaves InputMechanism untouched.
 */
#include "entry/FrmSelDir.h"

#include <QPainter>
#include <QPainterPath>

#include "core/ModHeader.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Twips.h"

namespace {

// One side is used for both the pixmap and the button's icon size, so the picture is shown
// unscaled.
constexpr int PictureSize = 40;

// An open folder with a sheet in it.
QPixmap folderPicture() {
    QPixmap pm(PictureSize, PictureSize);
    // A new QPixmap's contents are undefined, so it is cleared first to keep the area outside the
    // shapes see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen edge(QColor(0x8A, 0x62, 0x10), 1.5);
    QPainterPath back;
    back.moveTo(4, 10);
    back.lineTo(15, 10);
    back.lineTo(18, 13);
    back.lineTo(35, 13);
    back.lineTo(35, 33);
    back.lineTo(4, 33);
    back.closeSubpath();
    p.setPen(edge);
    p.setBrush(QColor(0xE8, 0xB8, 0x3C));
    p.drawPath(back);
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10, 7, 18, 20));
    p.setPen(QPen(QColor(0x9A, 0xB4, 0xD6), 1.2));
    for (int y : {12, 16, 20}) p.drawLine(QPointF(13, y), QPointF(25, y));
    // The front flap is drawn after the sheet so that it covers the sheet's lower part: the flap's
    // top edge is at y 18, so the rule at y 20 is hidden and the rules at 12 and 16 show.
    QPainterPath front;
    front.moveTo(4, 33);
    front.lineTo(9, 18);
    front.lineTo(39, 18);
    front.lineTo(35, 33);
    front.closeSubpath();
    p.setPen(edge);
    p.setBrush(QColor(0xF6, 0xCF, 0x5A));
    p.drawPath(front);
    return pm;
}

// A flatbed scanner with its lid raised and a light bar.
QPixmap scannerPicture() {
    QPixmap pm(PictureSize, PictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3A, 0x3A, 0x3A), 1.5));
    p.setBrush(QColor(0xB8, 0xC0, 0xC8));
    QPainterPath lid;
    lid.moveTo(6, 20);
    lid.lineTo(12, 6);
    lid.lineTo(36, 6);
    lid.lineTo(34, 20);
    lid.closeSubpath();
    p.drawPath(lid);
    p.setBrush(QColor(0xD8, 0xDE, 0xE4));
    p.drawRoundedRect(QRectF(3, 20, 34, 13), 2, 2);
    // Dropping the pen leaves the light bar and the dot without an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4C, 0xC8, 0x5A));
    p.drawRect(QRectF(7, 24, 26, 3));
    p.setBrush(QColor(0x2F, 0x5F, 0x9E));
    p.drawEllipse(QPointF(32, 30), 1.5, 1.5);
    return pm;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QPixmap& picture) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(QIcon(picture));
    b->setIconSize(QSize(PictureSize, PictureSize));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = QvText::Label(QString(), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

}  // namespace

FrmSelDir::FrmSelDir() {
    setObjectName("FrmSelDir");
    setWindowTitle(QStringLiteral("Input Mechanism"));
    // The layout is in twips: the labels start at 2400, which is the 240 margin plus the 1920
    // button width plus a 240 gap. The second row starts at 1140, which is 240 + 780 + 120. The
    // width is 2400 + 2760 + 240 = 5400.
    setFixedSize(Twips::toPixels(5400), Twips::toPixels(2160));
    CmdDir = button(this, "CmdDir", QStringLiteral("Directory"), folderPicture());
    Twips::Place(CmdDir, 240, 240, 1920, 780);
    Label1 = label(this, "Label1", QStringLiteral("Grab Media From Computer Directories"));
    Twips::Place(Label1, 2400, 240, 2760, 780);
    CmdScan = button(this, "CmdScan", QStringLiteral("Scan"), scannerPicture());
    Twips::Place(CmdScan, 240, 1140, 1920, 780);
    Label2 = label(this, "Label2", QStringLiteral("Insert Media Direct From Scanner"));
    Twips::Place(Label2, 2400, 1140, 2760, 780);
    connect(CmdDir, &QPushButton::clicked, this, &FrmSelDir::CmdDir_Click);
    connect(CmdScan, &QPushButton::clicked, this, &FrmSelDir::CmdScan_Click);
}

void FrmSelDir::CmdDir_Click() {
    ModHeader::InputMechanism = 1;
    UnloadMe();
}

void FrmSelDir::CmdScan_Click() {
    ModHeader::InputMechanism = 2;
    UnloadMe();
}
