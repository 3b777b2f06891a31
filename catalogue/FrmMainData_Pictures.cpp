/*
 * Draws the catalogue window's pictures in code and picks the picture file each thumbnail cell
 * shows. Anonymous-namespace helpers paint one icon each at fixed pixel coordinates onto a
 * transparent canvas. They share one palette, the canvas and Painter setup, and the sheet and lens
 * motifs, and mark scales a 150-unit design to any size. The MainPictures functions map a toolbar
 * index or command name to one of these drawings, build the window icon, and turn a ThumRec into a
 * path under the server's media or image folder.
 */
#include "catalogue/FrmMainData_Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "assets/Pictures.h"
#include "core/SafeName.h"
#include "core/FrmMediaCopy.h"
#include "core/ModHeader.h"

namespace {

const QColor Blue(0x2F, 0x6D, 0xB5);
const QColor BlueMid(0x4A, 0x8E, 0xD9);
const QColor BlueTint(0xD6, 0xE6, 0xF7);
const QColor Line(0x5A, 0x6B, 0x80);
const QColor Charcoal(0x37, 0x41, 0x4F);
const QColor Green(0x3E, 0x9B, 0x5A);
const QColor Red(0xC8, 0x3A, 0x32);
const QColor Amber(0xE9, 0xAC, 0x34);

// Every drawn picture starts here: a premultiplied ARGB image cleared to transparent, so pixels no
// shape touches stay see-through.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

struct Painter : QPainter {
    // Antialiasing is switched on in the constructor, so every helper gets smoothed edges without
    // setting it itself.
    explicit Painter(QImage* img) : QPainter(img) { setRenderHint(QPainter::Antialiasing); }
};

// Draws a white sheet, then accent rules 2.5 px apart, starting 3 px below the top and stopping
// 1.5 px above the bottom. For the rectangle at 0.5 with height 12 (bottom 12.5), rules fall at y
// 3.5, 6 and 8.5; 11 fails the test 11 < 11.
void sheet(QPainter& p, const QRectF& r, const QColor& accent) {
    p.setPen(QPen(Line, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(accent, 1));
    for (qreal y = r.top() + 3; y < r.bottom() - 1.5; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// The handle is drawn before the glass, so the translucent glass overlaps its inner end. It runs
// along the diagonal from 0.7r to 1.6r; with r = 3 at (10, 9.5) it ends at (14.8, 14.3), inside a
// 16 x 16 canvas.
void lens(QPainter& p, QPointF c, qreal r) {
    p.setPen(QPen(Charcoal, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.6, r * 1.6));
    p.setPen(QPen(Charcoal, 1.4));
    p.setBrush(QColor(0xBF, 0xE0, 0xFA, 220));
    p.drawEllipse(c, r, r);
}

QImage documentTypes() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    // three index cards, fanned
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(Line, 1));
        // The card drawn last lies on top, so only that one is white.
        p.setBrush(i == 2 ? QColor(Qt::white) : BlueTint);
        p.drawRoundedRect(QRectF(1.5 + i * 2, 2.5 + i * 2.5, 11, 8), 1.2, 1.2);
    }
    // The two rules sit on the front card.
    p.setPen(QPen(Blue, 1));
    p.drawLine(QPointF(7.5, 10.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(7.5, 12.5), QPointF(11, 12.5));
    return img;
}

QImage searchMedia() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    p.setPen(QPen(Line, 1));
    p.setBrush(QColor(0xBF, 0xE0, 0xFA));
    p.drawRect(QRectF(0.5, 1.5, 11, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    // A closed outline whose base runs along the frame's bottom edge at y = 10, filled green as a
    // landscape.
    QPainterPath hill;
    hill.moveTo(1, 10);
    hill.lineTo(5, 5.5);
    hill.lineTo(8, 8);
    hill.lineTo(11, 6);
    hill.lineTo(11, 10);
    hill.closeSubpath();
    p.drawPath(hill);
    lens(p, QPointF(10, 9.5), 3);
    return img;
}

QImage searchDocuments() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    sheet(p, QRectF(1.5, 0.5, 9, 12), Blue);
    lens(p, QPointF(10, 9.5), 3);
    return img;
}

QImage details() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    sheet(p, QRectF(2.5, 0.5, 11, 14), Blue);
    p.setPen(Qt::NoPen);
    p.setBrush(Amber);
    p.drawRect(QRectF(4.5, 9, 2, 4));
    p.setBrush(Green);
    p.drawRect(QRectF(7.5, 7, 2, 6));
    p.setBrush(BlueMid);
    p.drawRect(QRectF(10.5, 10, 1.5, 3));
    return img;
}

QImage resizeStrip() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    p.setPen(QPen(Line, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(BlueTint);
    p.drawRect(QRectF(3.5, 3.5, 4, 4));
    p.drawRect(QRectF(8.5, 3.5, 4, 4));
    p.drawRect(QRectF(3.5, 8.5, 4, 4));
    p.drawRect(QRectF(8.5, 8.5, 4, 4));
    p.setPen(QPen(Blue, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 0.8), QPointF(8, 4));
    p.drawLine(QPointF(8, 12), QPointF(8, 15.2));
    return img;
}

QImage insertDocument() {
    // Starts from the picture Pictures::Draw returns and adds a green plus badge in the
    // lower-right 7 x 7 corner. A null result becomes a blank 16 x 16 canvas, so the badge still
    // shows.
    QImage img = Pictures::Draw("rcnew.gif");
    if (img.isNull()) img = canvas(16, 16);
    Painter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(QPointF(12, 10), QPointF(12, 14));
    p.drawLine(QPointF(10, 12), QPointF(14, 12));
    return img;
}

QImage drawn(const QString& name) {
    // A null result is replaced by a blank 16 x 16 canvas, so a caller never receives a null image
    // from here.
    QImage img = Pictures::Draw(name);
    return img.isNull() ? canvas(16, 16) : img;
}

QImage save13() {
    QImage img = canvas(13, 13);
    Painter p(&img);
    p.setPen(QPen(Charcoal, 1));
    p.setBrush(Blue);
    p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 1, 7, 4.5));
    p.setBrush(QColor(0xDD, 0xE3, 0xEA));
    p.drawRect(QRectF(2.5, 8, 8, 4.5));
    return img;
}

QImage add11() {
    QImage img = canvas(11, 11);
    Painter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawEllipse(QRectF(0, 0, 11, 11));
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(5.5, 2.5), QPointF(5.5, 8.5));
    p.drawLine(QPointF(2.5, 5.5), QPointF(8.5, 5.5));
    return img;
}

QImage update16() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    sheet(p, QRectF(1.5, 1.5, 10, 13), Blue);
    p.setPen(QPen(Charcoal, 1));
    p.setBrush(Amber);
    // The pencil's tip rests at (6, 13) on the sheet; its body reaches the canvas's right edge at
    // x = 16.
    QPainterPath pencil;
    pencil.moveTo(6, 13);
    pencil.lineTo(7, 10);
    pencil.lineTo(14, 3);
    pencil.lineTo(16, 5);
    pencil.lineTo(9, 12);
    pencil.closeSubpath();
    p.drawPath(pencil);
    return img;
}

QImage delete16() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    p.setPen(QPen(QColor(0x8A, 0x24, 0x1F), 1));
    p.setBrush(Red);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return img;
}

QImage print16() {
    QImage img = canvas(16, 16);
    Painter p(&img);
    p.setPen(QPen(Line, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 0.5, 7, 6));
    p.setBrush(QColor(0x8E, 0x99, 0xA7));
    p.drawRoundedRect(QRectF(0.5, 5.5, 15, 6), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 9.5, 9, 6));
    p.setPen(QPen(Blue, 1));
    p.drawLine(QPointF(5, 12), QPointF(11, 12));
    p.drawLine(QPointF(5, 14), QPointF(9, 14));
    return img;
}

// The archive's mark: filed sheets over a blue disc, at any size.
QImage mark(int size) {
    // The design lives in a 150 x 150 coordinate space scaled by size / 150. mark(16) scales by
    // about 0.107, and mark(150) draws 1:1.
    QImage img = canvas(size, size);
    Painter p(&img);
    const qreal s = size / 150.0;
    p.scale(s, s);
    // The gradient's centre (60, 50) lies up and left of the disc's centre (75, 75), so the disc
    // is lightest at its upper left.
    QRadialGradient g(QPointF(60, 50), 110);
    g.setColorAt(0, BlueMid);
    g.setColorAt(1, Blue.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(5, 5, 140, 140));
    for (int i = 0; i < 3; ++i) {
        // Each sheet is offset 12 right and 10 down, so the third, white one sits at (62, 50).
        const QRectF r(38 + i * 12, 30 + i * 10, 56, 74);
        p.setPen(QPen(Blue.darker(130), 2));
        p.setBrush(i == 2 ? QColor(Qt::white) : BlueTint);
        p.drawRoundedRect(r, 5, 5);
    }
    p.setPen(QPen(BlueMid, 4, Qt::SolidLine, Qt::RoundCap));
    for (int y = 0; y < 5; ++y) p.drawLine(QPointF(72, 66 + y * 10), QPointF(y == 4 ? 98 : 110, 66 + y * 10));
    return img;
}

}  // namespace

// The about window's pictures: the archive's cabinet and the kinds of media a document carries.
namespace {
// The about window's pictures are square at this many pixels.
constexpr int SplashSize = 120;
const QColor Steel(0x6B, 0x7B, 0x8F);
const QColor SteelTint(0xC9, 0xD3, 0xDF);
const QColor SteelDark = Steel.darker(115);
const QColor Paper(0xFB, 0xF8, 0xEF);
const QColor Manila(0xE8, 0xC9, 0x7A);
}  // namespace

namespace MainPictures {

// 1-based, matching ToolPictureCount; index 0, a negative index or anything above 8 gives a null
// QImage.
QImage ToolPicture(int index) {
    switch (index) {
    case 1: return insertDocument();
    case 2: return drawn("Many.gif");
    case 3: return drawn("CONTACTL.ico");
    case 4: return documentTypes();
    case 5: return searchDocuments();
    case 6: return searchMedia();
    case 7: return details();
    case 8: return resizeStrip();
    default: return {};
    }
}

QImage Command(const char* name) {
    // The comparison is exact and case-sensitive, so "Save" matches nothing and gives a null
    // QImage.
    const QByteArray n(name);
    if (n == "save") return save13();
    if (n == "add") return add11();
    if (n == "update") return update16();
    if (n == "delete") return delete16();
    if (n == "print") return print16();
    return {};
}

QImage ModeStart() {
    const QImage img = Pictures::Draw("normal.jpg");
    // Falls back to the drawn mark at 32 x 32 when Pictures::Draw gives a null image.
    return img.isNull() ? mark(32) : img;
}

QImage Emblem() { return mark(150); }

QIcon WindowIcon() {
    QIcon icon;
    // Three pixmaps at 16, 32 and 48 pixels, so QIcon can pick the closest size for each place it
    // is shown.
    for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(mark(size)));
    return icon;
}


// A three-drawer cabinet, the top drawer pulled out with folders standing in it.
QImage Cabinet() {
    QImage img = canvas(SplashSize, SplashSize);
    Painter p(&img);
    // The gradient runs across the canvas's full width, lighter at the left edge.
    QLinearGradient body(0, 0, SplashSize, 0);
    body.setColorAt(0, SteelTint);
    body.setColorAt(1, Steel);
    p.setPen(QPen(Charcoal, 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(22, 30, 76, 84), 4, 4);
    // Three drawers 26 apart; the top one is darker, and each handle is centred 8 below its
    // drawer's top.
    for (int i = 0; i < 3; ++i) {
        const QRectF drawer(28, 36 + i * 26, 64, 22);
        p.setBrush(i == 0 ? SteelDark : SteelTint);
        p.drawRoundedRect(drawer, 2, 2);
        p.setBrush(Charcoal);
        p.drawRoundedRect(QRectF(drawer.center().x() - 9, drawer.top() + 8, 18, 5), 2, 2);
    }
    // the pulled drawer's folders, behind its front
    for (int i = 0; i < 4; ++i) {
        QPainterPath folder;
        // Folders stand 15 apart with tops alternating between 8 and 13, so neighbouring tabs are
        // staggered.
        const qreal x = 30 + i * 15, top = 8 + (i % 2) * 5;
        folder.moveTo(x, 36);
        folder.lineTo(x, top + 4);
        folder.lineTo(x + 4, top);
        folder.lineTo(x + 10, top);
        folder.lineTo(x + 12, top + 4);
        folder.lineTo(x + 14, top + 4);
        folder.lineTo(x + 14, 36);
        folder.closeSubpath();
        p.setPen(QPen(Charcoal, 1.2));
        p.setBrush(i == 2 ? BlueTint : Manila);
        p.drawPath(folder);
        p.setPen(QPen(Paper, 2));
        p.drawLine(QPointF(x + 3, top + 10), QPointF(x + 11, top + 10));
    }
    // The top drawer's front and handle are drawn again after the folders, so they lie over the
    // folders' outlines where these meet the drawer at y = 36.
    p.setPen(QPen(Charcoal, 2));
    p.setBrush(SteelDark);
    p.drawRoundedRect(QRectF(28, 36, 64, 22), 2, 2);
    p.setBrush(Charcoal);
    p.drawRoundedRect(QRectF(51, 44, 18, 5), 2, 2);
    return img;
}

// A photograph, a strip of film and a page of text fanned together, with a sound wave.
QImage MediaKinds() {
    QImage img = canvas(SplashSize, SplashSize);
    Painter p(&img);
    // page of text
    p.save();
    p.translate(70, 58);
    p.rotate(12);
    p.setPen(QPen(Charcoal, 1.5));
    p.setBrush(Paper);
    p.drawRect(QRectF(-24, -34, 48, 64));
    p.setPen(QPen(Blue, 2));
    for (int i = 0; i < 6; ++i) p.drawLine(QPointF(-17, -24 + i * 9), QPointF(i == 5 ? 4 : 17, -24 + i * 9));
    p.restore();
    // film strip
    p.save();
    p.translate(40, 42);
    p.rotate(-18);
    p.setPen(Qt::NoPen);
    p.setBrush(Charcoal);
    p.drawRect(QRectF(-14, -34, 28, 68));
    p.setBrush(Paper);
    // Seven sprocket holes on each side, 9.5 apart, then three frames 21 apart.
    for (int i = 0; i < 7; ++i) {
        p.drawRect(QRectF(-12, -31 + i * 9.5, 3.5, 4.5));
        p.drawRect(QRectF(8.5, -31 + i * 9.5, 3.5, 4.5));
    }
    p.setBrush(BlueMid);
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(-7, -30 + i * 21, 14, 17));
    p.restore();
    // photograph
    p.save();
    p.translate(52, 84);
    p.rotate(-4);
    p.setPen(QPen(Charcoal, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-30, -22, 60, 44));
    // The picture area is inset 4 inside the white print border.
    const QRectF view(-26, -18, 52, 32);
    QLinearGradient sky(0, view.top(), 0, view.bottom());
    sky.setColorAt(0, QColor(0x7F, 0xB2, 0xE6));
    sky.setColorAt(1, QColor(0xDC, 0xEB, 0xF9));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(view);
    p.setBrush(Amber);
    p.drawEllipse(QPointF(14, -9), 5, 5);
    p.setBrush(Green);
    QPainterPath hills;
    hills.moveTo(view.bottomLeft());
    hills.lineTo(-26, 2);
    hills.quadTo(-10, -12, 4, 4);
    hills.quadTo(14, -4, 26, 6);
    hills.lineTo(view.bottomRight());
    hills.closeSubpath();
    p.drawPath(hills);
    p.restore();
    // sound wave
    p.setPen(QPen(Red, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Half-heights of the wave's bars. Bar i is centred on y = 100 at x = 88 + 4.5i, so the
    // seventh bar stands at x = 115 and spans 97 to 103.
    const int heights[] = {4, 10, 16, 8, 13, 6, 3};
    for (int i = 0; i < 7; ++i) p.drawLine(QPointF(88 + i * 4.5, 100 - heights[i]), QPointF(88 + i * 4.5, 100 + heights[i]));
    return img;
}

QString MediaPicture(const ThumRec& r) {
    // A photo kept as a file of the media folder shows the file itself.
    if (r.Folder && r.MediaiD == QLatin1String("01")) {
        // A photo whose stored name no file can have shows the picture of its type.
        if (!r.NameFault.isEmpty() || !SafeName::IsBareName(r.DispName))
            return ModHeader::ServerImagePath + Pictures::UnreadableImagePicture();
        // The stored display name is appended directly to the media folder path.
        return ModHeader::ServerMediaPath + r.DispName;
    }
    // Every other media shows its type's picture; the second argument is true when the media is
    // not kept in the folder.
    const QString picture = Pictures::TypePicture(r.MediaiD, !r.Folder);
    // An empty type picture gives an empty string rather than the bare image folder path.
    return picture.isEmpty() ? QString() : ModHeader::ServerImagePath + picture;
}

QString PendingPicture(const ThumRec& r) {
    if (!r.Folder || r.MediaiD != QLatin1String("01")) return QString();
    return ModHeader::ServerImagePath + Pictures::UnreadableImagePicture();
}

}  // namespace MainPictures
