/*
 * Draws every picture the program ships, in code, and writes them out as files. entries() pairs
 * each file name with the function that paints it: 16 x 16 pixel-grid icons built from box, hline
 * and sprite; 32 x 32 antialiased header tiles built on lookTile; and 79 x 82 strip pictures from
 * mediaPicture, one glyph per MediaKind with an optional padlock. Names, Draw and WriteAll all
 * read that one table, and encode picks each file's format from its name's extension. TypePicture
 * turns a media id and where it is kept into one of the table's names.
 */
#include "assets/Pictures.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "assets/GifWriter.h"

namespace {

// One palette for every picture, so the tree, the strip and the header look like one program.
namespace Ink {
const QColor Paper(0xFF, 0xFF, 0xFF);
const QColor Line(0x5A, 0x6B, 0x80);        // outlines of sheets and cards
const QColor Charcoal(0x37, 0x41, 0x4F);    // handles, badges
const QColor Blue(0x2F, 0x6D, 0xB5);        // own documents, text, the normal look
const QColor BlueMid(0x4A, 0x8E, 0xD9);     // the header bar's blue
const QColor BlueTint(0xD6, 0xE6, 0xF7);
const QColor Orange(0xE0, 0x7B, 0x24);      // other users' documents, audio
const QColor OrangeTint(0xFB, 0xE3, 0xCB);
const QColor AmberEdge(0xB9, 0x83, 0x1D);   // folders
const QColor AmberBack(0xE9, 0xAC, 0x34);
const QColor AmberFront(0xF8, 0xCC, 0x5A);
const QColor AmberLight(0xFD, 0xE6, 0x9E);
const QColor Green(0x3E, 0x9B, 0x5A);       // images
const QColor GreenDark(0x2C, 0x74, 0x42);
const QColor Sky(0xBF, 0xE0, 0xFA);
const QColor Sun(0xF6, 0xC2, 0x3C);
const QColor Purple(0x6A, 0x4F, 0xB3);      // video
const QColor PurpleLight(0x8F, 0x78, 0xD1);
const QColor Teal(0x1E, 0x8E, 0x9E);        // HTML
const QColor Slate(0x6B, 0x77, 0x85);       // other files, the search look
const QColor SlateTint(0xEE, 0xF1, 0xF4);
const QColor Gold(0xF2, 0xB9, 0x3B);        // padlock
const QColor GoldDark(0xB7, 0x84, 0x1A);
}  // namespace Ink

// With the default fill an icon starts fully transparent. The JPEG pictures pass Paper instead, so
// they have no transparent pixel to lose.
QImage canvas(int w, int h, const QColor& fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// --- 16 x 16 tree icons, drawn on the pixel grid so they stay crisp ------------------------

// A filled box with a one-pixel edge covering pixels x..x+w-1, y..y+h-1; round clears the
// four corner pixels.
void box(QPainter& p, int x, int y, int w, int h, const QColor& fill, const QColor& edge,
         bool round = false) {
    // The edge colour fills the whole rectangle and the fill covers all but its outer ring, so w
    // and h need to be at least 3 for any fill to show.
    p.fillRect(x, y, w, h, edge);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
    if (round) {
        // Source mode writes the transparent pixel as it is; under SourceOver a transparent fill
        // would leave the corner unchanged. The mode is set back afterwards so later drawing
        // blends again.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QPoint& c : {QPoint(x, y), QPoint(x + w - 1, y), QPoint(x, y + h - 1),
                                QPoint(x + w - 1, y + h - 1)})
            p.fillRect(c.x(), c.y(), 1, 1, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// Both ends are included: hline(p, 5, 10, ...) paints six pixels.
void hline(QPainter& p, int x1, int x2, int y, const QColor& c) { p.fillRect(x1, y, x2 - x1 + 1, 1, c); }

// Pixel art: one character per pixel, '.' leaves the pixel as it is.
void sprite(QPainter& p, int x0, int y0, std::initializer_list<const char*> rows,
            const std::map<char, QColor>& inks) {
    // Each string is one pixel row, going down from y0. Rows may differ in length, and a character
    // missing from inks paints nothing.
    int y = y0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x) {
            const auto ink = inks.find(row[x]);
            if (ink != inks.end())
                p.fillRect(x0 + x, y, 1, 1, ink->second);
        }
        ++y;
    }
}

// Painted back to front, tab, back and then front, each later box covering part of the earlier
// ones.
QImage folderIcon() {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    box(p, 1, 2, 6, 3, Ink::AmberBack, Ink::AmberEdge, true);   // tab
    box(p, 1, 3, 14, 11, Ink::AmberBack, Ink::AmberEdge, true); // back
    // Overpaints the back's top edge under the tab, so the tab and the back read as one shape.
    hline(p, 2, 5, 3, Ink::AmberBack);                          // tab joins the back
    box(p, 1, 6, 14, 8, Ink::AmberFront, Ink::AmberEdge, true); // front
    // A highlight row just inside the front's top edge.
    hline(p, 2, 13, 7, Ink::AmberLight);
    return img;
}

// A sheet with a folded corner and text lines; the accent tells whose document it is.
QImage documentIcon(const QColor& accent, const QColor& tint) {
    // The sheet covers x 3..12 and y 1..14.
    QImage img = canvas(16, 16);
    QPainter p(&img);
    box(p, 3, 1, 10, 14, Ink::Paper, Ink::Line);
    // folded corner: pixels above the diagonal go, the diagonal is the fold's edge
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // In the top-right 4 x 4 square, d is the signed distance from the fold's diagonal: (12, 1)
    // gives 3 and is cleared, (9, 1) gives 0 and takes the edge colour, and (10, 3) gives -1 and
    // is tinted as the flap. The x == 9 and y == 4 pixels close the flap on its left and bottom.
    for (int y = 1; y <= 4; ++y)
        for (int x = 9; x <= 12; ++x) {
            const int d = (x - 9) - (y - 1);
            if (d > 0)
                p.fillRect(x, y, 1, 1, Qt::transparent);
            else if (d == 0 || x == 9 || y == 4)
                p.fillRect(x, y, 1, 1, Ink::Line);
            else
                p.fillRect(x, y, 1, 1, tint);
        }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(12, 4, 1, 1, Ink::Line);
    // The first text line stops at x 7, left of the fold, which starts at x 9.
    hline(p, 5, 7, 4, accent);
    hline(p, 5, 10, 6, accent);
    hline(p, 5, 10, 8, accent);
    hline(p, 5, 10, 10, accent);
    hline(p, 5, 8, 12, accent);
    return img;
}

// One map, built on first use, shared by both magnifier icons.
const std::map<char, QColor>& lensInks() {
    static const std::map<char, QColor> inks = {
        {'#', Ink::Charcoal}, {'o', Ink::BlueTint}, {'b', QColor(0xA9, 0xC8, 0xEA)},
        {'w', Ink::Paper},    {'H', QColor(0x7A, 0x85, 0x94)}};
    return inks;
}

QImage searchRootIcon() {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    // The lens's top left is at (1, 1); its handle runs diagonally to the icon's bottom right.
    sprite(p, 1, 1,
           {"...#####...",
            ".##bbbbb##.",
            ".#bwwooob#.",
            "#bwoooooob#",
            "#bwoooooob#",
            "#booooooob#",
            "#booooooob#",
            "#booooooob#",
            ".#booooob#.",
            ".##bbbbb##H",
            "...#####.##H",
            "..........##H",
            "...........##H",
            "............##H",
            ".............##"},
           lensInks());
    return img;
}

// A photograph under a small magnifier: a media found by the media search.
QImage mediaHitIcon() {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    // The photo covers x 0..12 and y 1..11. The lens at (7, 7) is painted after it, overlaps its
    // lower right corner and reaches x 15 and y 15.
    box(p, 0, 1, 13, 11, Ink::Sky, Ink::Line);
    sprite(p, 1, 2,
           {"...........",
            ".......ss..",
            ".......ss..",
            "...g.......",
            "..ggg......",
            ".ggGgg.....",
            "gggGGgg..gg",
            "ggGGGGggggg",
            "gGGGGGGgggg"},
           {{'s', Ink::Sun}, {'g', Ink::Green}, {'G', Ink::GreenDark}});
    sprite(p, 7, 7,
           {"..###..",
            ".#wwo#.",
            "#wooob#",
            "#ooobb#",
            "#oobbb#",
            ".#bbb#H",
            "..#####H",
            "......##H",
            ".......##"},
           lensInks());
    return img;
}

// A globe with its land masses, for web pages.
QImage globeIcon() {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    // Each of the 16 rows has 16 characters starting at (0, 0), so the sprite covers the whole
    // icon; R, a darker blue, rings the globe.
    sprite(p, 0, 0,
           {"................",
            ".....RRRRRR.....",
            "...RRLLggLLRR...",
            "..RLLggggLLLBR..",
            "..RLgggggLLBBR..",
            ".RLLgggggBBBBBR.",
            ".RLLLgggBBBggBR.",
            ".RBBBBggBBgggBR.",
            ".RBBBBBgBBggggR.",
            ".RBBBBBBBBgggBR.",
            ".RBBBggBBBBgBBR.",
            "..RBBgggBBBBBR..",
            "..RBBBggBBBBBR..",
            "...RRBBBBBBRR...",
            ".....RRRRRR.....",
            "................"},
           {{'R', Ink::Blue.darker(130)}, {'B', Ink::Blue}, {'L', Ink::BlueMid},
            {'g', Ink::Green}});
    return img;
}

QImage contactIcon() {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    // The card spans the full width; the tinted row at y 3 marks its top just inside the edge.
    box(p, 0, 2, 16, 12, Ink::Paper, Ink::Line, true);
    hline(p, 1, 14, 3, Ink::BlueTint);
    // A figure at the left, with three text rows beside it at the right.
    sprite(p, 2, 5,
           {"..##..",
            ".####.",
            ".####.",
            "..##..",
            ".####.",
            "######",
            "######"},
           {{'#', Ink::Blue}});
    hline(p, 9, 13, 6, Ink::Slate);
    hline(p, 9, 13, 8, Ink::Slate);
    hline(p, 9, 11, 10, Ink::Slate);
    return img;
}

// Three-by-five pixel digits, for the binary-value icon.
void digit(QPainter& p, int x, int y, int d, const QColor& c) {
    // There are only two glyphs, so d must be 0 or 1.
    static const char* const glyphs[2][5] = {{"###", "#.#", "#.#", "#.#", "###"},
                                             {".#.", "##.", ".#.", ".#.", "###"}};
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
            if (glyphs[d][r][col] == '#')
                p.fillRect(x + col, y + r, 1, 1, c);
}

QImage binaryValueIcon() {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    // Four 3 x 5 digits, 0 1 over 1 0, at x 4 or 9 and y 2 or 9, on a blue tile with a lighter top
    // row.
    box(p, 0, 0, 16, 16, Ink::Blue, Ink::Blue.darker(140), true);
    hline(p, 1, 14, 1, Ink::BlueMid);
    digit(p, 4, 2, 0, Ink::Paper);
    digit(p, 9, 2, 1, Ink::Paper);
    digit(p, 4, 9, 1, Ink::Paper);
    digit(p, 9, 9, 0, Ink::Paper);
    return img;
}

// --- 32 x 32 look pictures of the catalogue window's header --------------------------------

QImage lookTile(const QColor& top, const QColor& bottom) {
    // The Paper fill puts the rounded corners on white rather than on transparency, which JPEG
    // cannot keep.
    QImage img = canvas(32, 32, Ink::Paper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 1, 0, 31);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(bottom.darker(115), 1));
    p.setBrush(g);
    // Half-pixel coordinates put a one-pixel pen on pixel centres, so the outline stays sharp; the
    // smaller rectangle drawn next is a faint white inner highlight.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 5, 5);
    return img;
}

QImage normalLook() {
    QImage img = lookTile(Ink::BlueMid, Ink::Blue);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // a white folder with a tab, its front a shade lighter than its back
    QPainterPath back;
    back.addRoundedRect(QRectF(7, 9, 18, 14), 1.5, 1.5);
    // simplified() merges the body and the tab into a single outline, filled as one shape.
    back.addRoundedRect(QRectF(7, 7.5, 7.5, 4), 1.5, 1.5);
    p.setBrush(QColor(0xDC, 0xE9, 0xF8));
    p.drawPath(back.simplified());
    p.setBrush(Ink::Paper);
    // The front is drawn over the lower part of the back, leaving the back's top strip and tab
    // showing.
    p.drawRoundedRect(QRectF(7, 12, 18, 11), 1.5, 1.5);
    p.setBrush(Ink::BlueMid);
    // Two rounded bars stand for text on the folder's front.
    p.drawRoundedRect(QRectF(10, 15, 8, 1.6), 0.8, 0.8);
    p.drawRoundedRect(QRectF(10, 18.2, 12, 1.6), 0.8, 0.8);
    return img;
}

QImage searchLook() {
    QImage img = lookTile(QColor(0x8E, 0x99, 0xA7), QColor(0x55, 0x61, 0x70));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The handle is drawn first so the ring painted next covers its inner end.
    p.setPen(QPen(Ink::Paper, 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.3, 19.3), QPointF(24.5, 24.5));
    p.setPen(QPen(Ink::Paper, 2.4));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(14, 14), 6.5, 6.5);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt gives arc angles in sixteenths of a degree: this is a 70-degree glint starting at 100
    // degrees, at the lens's upper left.
    p.drawArc(QRectF(10.5, 10.5, 7, 7), 100 * 16, 70 * 16);
    return img;
}

// --- media-type pictures, at the size of a strip cell's picture ---------------------------

constexpr int kThumbW = 79;  // 1185 x 1230 twips
constexpr int kThumbH = 82;
// top is 82 - 18 = 64, so the glyphs are drawn in the 64 rows above the band.
constexpr int kBandH = 18;   // caption band at the bottom

// A page with a folded top-right corner inside r; returns the page's outline.
QPainterPath pagePath(const QRectF& r, qreal fold) {
    // Goes clockwise from the top left, with the top-right corner cut off by a diagonal that spans
    // fold along each side.
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

void page(QPainter& p, const QRectF& r, qreal fold, const QColor& fill, const QColor& edge,
          const QColor& foldTint) {
    p.setPen(QPen(edge, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(fill);
    p.drawPath(pagePath(r, fold));
    // The flap triangle under the cut corner, filled with its own tint and outlined by the same
    // edge pen.
    QPainterPath flap;
    flap.moveTo(r.right() - fold, r.top());
    flap.lineTo(r.right() - fold, r.top() + fold);
    flap.lineTo(r.right(), r.top() + fold);
    flap.closeSubpath();
    p.setBrush(foldTint);
    p.drawPath(flap);
}

void videoGlyph(QPainter& p) {
    const QRectF body(17, 12, 45, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::Purple);
    p.drawRoundedRect(body, 4, 4);
    p.setBrush(Ink::Paper);
    // Five sprocket holes per side, 7.2 apart from y 16, so the last one ends at 48.8, inside the
    // body's bottom at 52.
    for (int i = 0; i < 5; ++i) {
        const qreal y = body.top() + 4 + i * 7.2;
        p.drawRoundedRect(QRectF(body.left() + 3, y, 5, 4), 1, 1);
        p.drawRoundedRect(QRectF(body.right() - 8, y, 5, 4), 1, 1);
    }
    p.setBrush(Ink::PurpleLight);
    // The frame between the two sprocket columns; the play triangle is drawn on top of it.
    p.drawRect(QRectF(body.left() + 11, body.top() + 4, body.width() - 22, body.height() - 8));
    p.setBrush(Ink::Paper);
    p.drawPolygon(QPolygonF({QPointF(35, 24), QPointF(35, 40), QPointF(47, 32)}));
}

void audioGlyph(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::Orange);
    QPainterPath speaker;
    speaker.addRoundedRect(QRectF(17, 25, 9, 14), 1.5, 1.5);
    speaker.moveTo(25, 25);
    speaker.lineTo(36, 15);
    speaker.lineTo(36, 49);
    speaker.lineTo(25, 39);
    speaker.closeSubpath();
    // simplified() joins the box and the cone into one outline, so they fill as one shape.
    p.drawPath(speaker.simplified());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Ink::Orange, 3.2, Qt::SolidLine, Qt::RoundCap));
    // Three arcs of growing radius around (34, 32), each running from -40 to +40 degrees, so they
    // open to the right.
    for (qreal r : {8.0, 15.0, 22.0}) {
        const QRectF arc(34 - r, 32 - r, 2 * r, 2 * r);
        p.drawArc(arc, -40 * 16, 80 * 16);
    }
}

void textGlyph(QPainter& p) {
    const QRectF r(23, 10, 33, 44);
    page(p, r, 10, Ink::Paper, Ink::Blue, Ink::BlueTint);
    p.setPen(QPen(Ink::Blue, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 18), QPointF(40, 18));
    p.setPen(QPen(QColor(0x86, 0xAD, 0xDD), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const qreal y = 26 + i * 5.5;
        p.drawLine(QPointF(28, y), QPointF(i == 4 ? 42 : 51, y));
    }
}

void htmlGlyph(QPainter& p) {
    const QRectF win(15, 13, 49, 38);
    p.setPen(QPen(Ink::Teal, 1.5));
    p.setBrush(Ink::Paper);
    p.drawRoundedRect(win, 3.5, 3.5);
    QPainterPath bar;
    // Intersecting the window's rounded outline with a strip across its top keeps the bar's
    // rounded top corners and gives it a straight bottom at y 21.
    bar.addRoundedRect(win, 3.5, 3.5);
    QPainterPath cut;
    cut.addRect(QRectF(win.left() - 1, win.top() - 1, win.width() + 2, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::Teal);
    p.drawPath(bar.intersected(cut));
    p.setBrush(Ink::Paper);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(win.left() + 5 + i * 4.5, win.top() + 4), 1.4, 1.4);
    p.setPen(QPen(Ink::Teal, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The </> mark: two angle brackets with a slash between them.
    p.drawPolyline(QPolygonF({QPointF(30, 28), QPointF(24, 34), QPointF(30, 40)}));
    p.drawPolyline(QPolygonF({QPointF(49, 28), QPointF(55, 34), QPointF(49, 40)}));
    p.drawLine(QPointF(42.5, 26), QPointF(36.5, 42));
}

void othersGlyph(QPainter& p) {
    const QRectF r(23, 10, 33, 44);
    page(p, r, 10, Ink::SlateTint, Ink::Slate, Ink::Paper);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::Slate);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(31.5 + i * 8, 35), 2.6, 2.6);
}

void imageGlyph(QPainter& p) {
    const QRectF frame(15, 13, 49, 38);
    QPainterPath clip;
    clip.addRoundedRect(frame, 3, 3);
    QLinearGradient sky(0, frame.top(), 0, frame.bottom());
    sky.setColorAt(0, QColor(0xD9, 0xEE, 0xFC));
    sky.setColorAt(1, QColor(0x9C, 0xCF, 0xF4));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawPath(clip);
    // The clip keeps the sun and hills inside the rounded frame. save and restore lift it again,
    // so the frame's own outline, drawn last, is not clipped.
    p.save();
    p.setClipPath(clip);
    p.setBrush(Ink::Sun);
    p.drawEllipse(QPointF(51, 24), 4.5, 4.5);
    p.setBrush(Ink::GreenDark);
    p.drawPolygon(QPolygonF({QPointF(14, 52), QPointF(14, 40), QPointF(29, 25), QPointF(46, 43),
                             QPointF(46, 52)}));
    p.setBrush(Ink::Green);
    p.drawPolygon(QPolygonF({QPointF(28, 52), QPointF(44, 35), QPointF(65, 52)}));
    p.restore();
    p.setPen(QPen(Ink::Green, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

// The mark of a media kept, encrypted, inside the database rather than as a plain file.
void padlockBadge(QPainter& p, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::Paper);
    // A white disc 1.5 pixels wider than the dark one rims the badge, so it stands clear of the
    // glyph beneath it.
    p.drawEllipse(c, 12, 12);
    p.setBrush(Ink::Charcoal);
    p.drawEllipse(c, 10.5, 10.5);
    p.setPen(QPen(Ink::Gold, 2.2));
    p.setBrush(Qt::NoBrush);
    // The shackle: an upper half-ellipse with two short legs that reach down to the body.
    p.drawArc(QRectF(c.x() - 3.6, c.y() - 7.2, 7.2, 8), 0, 180 * 16);
    p.drawLine(QPointF(c.x() - 3.6, c.y() - 3.2), QPointF(c.x() - 3.6, c.y() - 1));
    p.drawLine(QPointF(c.x() + 3.6, c.y() - 3.2), QPointF(c.x() + 3.6, c.y() - 1));
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::Gold);
    p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 1.5, 12, 9), 1.5, 1.5);
    p.setBrush(Ink::GoldDark);
    // The keyhole, a dot with a slot below it.
    p.drawEllipse(QPointF(c.x(), c.y() + 2), 1.4, 1.4);
    p.drawRect(QRectF(c.x() - 0.6, c.y() + 2, 1.2, 3));
}

// caption is written in the bottom band, colour fills the band and tints the wash above it, and
// glyph paints the middle.
struct MediaKind {
    QString caption;
    QColor colour;
    void (*glyph)(QPainter&);
};

QImage mediaPicture(const MediaKind& kind, bool stored) {
    QImage img = canvas(kThumbW, kThumbH, Ink::Paper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int top = kThumbH - kBandH;
    QLinearGradient wash(0, 0, 0, top);
    wash.setColorAt(0, Ink::Paper);
    QColor tint = kind.colour;
    // The wash fades from white at the top to ten percent of the kind's colour where the band
    // begins.
    tint.setAlphaF(0.10f);
    wash.setColorAt(1, tint);
    p.fillRect(QRect(0, 0, kThumbW, top), wash);
    kind.glyph(p);
    // (60, 49) puts the badge at the glyph's lower right, just above the band that starts at y 64.
    if (stored)
        padlockBadge(p, QPointF(60, 49));

    // The band and border are drawn with antialiasing off so their edges fall on whole pixels;
    // TextAntialiasing, set afterwards, smooths only the caption.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Media kept in the database get a darker band than their plain-file counterparts.
    p.fillRect(QRect(0, top, kThumbW, kBandH), stored ? kind.colour.darker(125) : kind.colour);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(font);
    p.setPen(Ink::Paper);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawText(QRect(0, top, kThumbW, kBandH), Qt::AlignCenter, kind.caption);
    p.setPen(kind.colour.darker(140));
    p.setBrush(Qt::NoBrush);
    // With antialiasing off and a one-pixel pen, drawRect covers one pixel more than its size, so
    // w - 1 by h - 1 frames exactly the picture's outermost pixels.
    p.drawRect(0, 0, kThumbW - 1, kThumbH - 1);
    return img;
}

const MediaKind kImage{"IMAGE", Ink::Green, imageGlyph};
const MediaKind kVideo{"VIDEO", Ink::Purple, videoGlyph};
const MediaKind kAudio{"AUDIO", Ink::Orange, audioGlyph};
const MediaKind kText{"TEXT", Ink::Blue, textGlyph};
const MediaKind kHtml{"HTML", Ink::Teal, htmlGlyph};
const MediaKind kOthers{"FILE", Ink::Slate, othersGlyph};

struct Entry {
    QString name;
    std::function<QImage()> draw;
};

// Built once, on the first call. The names are the file names WriteAll writes and the names Draw
// and TypePicture answer to.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
        // the catalogue window's look, shown in its 32 x 32 header picture
        {"normal.jpg", normalLook},
        {"search.jpg", searchLook},
        // strip and card pictures: files in the media folder ...
        {"video.jpg", [] { return mediaPicture(kVideo, false); }},
        // (a photo shows itself; this stands in when it cannot be shown)
        {"image.jpg", [] { return mediaPicture(kImage, false); }},
        {"audio.jpg", [] { return mediaPicture(kAudio, false); }},
        {"text.jpg", [] { return mediaPicture(kText, false); }},
        {"html.jpg", [] { return mediaPicture(kHtml, false); }},
        {"others.jpg", [] { return mediaPicture(kOthers, false); }},
        // ... and media stored, encrypted, in the database
        {"binary image.jpg", [] { return mediaPicture(kImage, true); }},
        {"binary video.jpg", [] { return mediaPicture(kVideo, true); }},
        {"binary audio.jpg", [] { return mediaPicture(kAudio, true); }},
        {"binary text.jpg", [] { return mediaPicture(kText, true); }},
        {"binary html.jpg", [] { return mediaPicture(kHtml, true); }},
        {"binary others.jpg", [] { return mediaPicture(kOthers, true); }},
        // tree icons, in image-list order
        {"Many.gif", folderIcon},
        {"rcnew.gif", [] { return documentIcon(Ink::Blue, Ink::BlueTint); }},
        {"REFBAR.ico", searchRootIcon},
        {"4.gif", [] { return documentIcon(Ink::Orange, Ink::OrangeTint); }},
        {"searchjob.gif", mediaHitIcon},
        // icons the document search window appends to the image list
        {"HTML16.ico", globeIcon},
        {"CONTACTL.ico", contactIcon},
        {"regbin16.ico", binaryValueIcon},
    };
    return list;
}

// The extension is the text after the last dot, lower-cased, so "binary image.jpg" gives jpg. GIF
// has its own encoder; every other extension goes to QImageWriter under its own name, except jpg,
// which is asked for as jpeg at quality 95. An empty result means the image could not be encoded.
QByteArray encode(const QString& name, const QImage& img) {
    const QString ext = name.section('.', -1).toLower();
    if (ext == "gif")
        return GifWriter::Encode(img);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, ext == "jpg" ? QByteArray("jpeg") : ext.toLatin1());
    if (ext == "jpg")
        writer.setQuality(95);
    // JPEG keeps no alpha. Every .jpg picture is painted on an opaque Paper canvas, so dropping
    // the alpha loses nothing.
    const QImage out = ext == "jpg" ? img.convertToFormat(QImage::Format_RGB32)
                                    : img.convertToFormat(QImage::Format_ARGB32);
    if (!writer.write(out))
        return {};
    return bytes;
}

}  // namespace

namespace Pictures {

// In table order.
QStringList Names() {
    QStringList names;
    for (const Entry& e : entries())
        names << e.name;
    return names;
}

// A linear search by exact, case-sensitive name; an unknown name gives a null QImage.
QImage Draw(const QString& name) {
    for (const Entry& e : entries())
        if (e.name == name)
            return e.draw();
    return {};
}

// Each picture is encoded and written through its own QSaveFile. A failure does not stop the rest,
// and the result is false if any one failed or if the folder cannot be made.
bool WriteAll(const QString& folder) {
    const QDir dir(folder);
    if (!QDir().mkpath(dir.absolutePath()))
        return false;
    bool ok = true;
    for (const Entry& e : entries()) {
        const QByteArray bytes = encode(e.name, e.draw());
        QSaveFile file(dir.filePath(e.name));
        // An empty encoding skips the open; the uncommitted QSaveFile is then discarded, and any
        // older file of that name stays.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            file.write(bytes) != bytes.size() || !file.commit())
            ok = false;
    }
    return ok;
}

QString TypePicture(const QString& mediaiD, bool inDatabase) {
    static const char* const names[] = {"image", "video", "audio", "text", "html", "others"};
    // Only a two-character id starting with 0 gives a type: "03" is 3, audio, while "3", "10" and
    // "0x" all give 0.
    const int type = mediaiD.size() == 2 && mediaiD[0] == QLatin1Char('0') ? mediaiD.mid(1).toInt() : 0;
    // Types run 1 to 6, in the order of names. Type 1 kept as a plain file gets no name: "01" with
    // inDatabase false gives an empty string, and with true gives "binary image.jpg".
    if (type < 1 || type > 6 || (type == 1 && !inDatabase)) return QString();
    return (inDatabase ? QStringLiteral("binary ") : QString()) + QLatin1String(names[type - 1]) + QStringLiteral(".jpg");
}

// The same picture the table lists for an image that cannot be shown.
QString UnreadableImagePicture() { return QStringLiteral("image.jpg"); }

}  // namespace Pictures
