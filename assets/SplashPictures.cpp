/*
 * Draws the about window's two pictures in code, each on its own transparent 120 by 120 canvas, in
 * one shared palette. Shapes are painted back to front, so each later shape covers those before
 * it, and the save, translate, rotate and restore blocks let each piece be drawn around its own
 * origin without tilting the next.
 */
#include "assets/SplashPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int Size = 120;
const QColor Steel(0x6B, 0x7B, 0x8F);
const QColor SteelLight(0xC9, 0xD3, 0xDF);
const QColor Outline(0x3A, 0x46, 0x55);
const QColor Blue(0x2F, 0x6D, 0xB5);
const QColor Paper(0xFB, 0xF8, 0xEF);
const QColor Manila(0xE8, 0xC9, 0x7A);
const QColor Green(0x3E, 0x9B, 0x5A);
const QColor Amber(0xE9, 0xAC, 0x34);
const QColor Red(0xC8, 0x3A, 0x32);

QImage canvas() {
    QImage img(Size, Size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Turns antialiasing on at construction, so every painter made here draws smooth edges without
// each function repeating the call.
struct Painter : QPainter {
    explicit Painter(QImage* img) : QPainter(img) { setRenderHint(QPainter::Antialiasing); }
};

}  // namespace

namespace SplashPictures {

// A three-drawer cabinet, the top drawer pulled out with folders standing in it.
QImage Cabinet() {
    QImage img = canvas();
    Painter p(&img);
    QLinearGradient body(0, 0, Size, 0);
    body.setColorAt(0, SteelLight);
    body.setColorAt(1, Steel);
    p.setPen(QPen(Outline, 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(22, 30, 76, 84), 4, 4);
    // Drawers sit 26 apart at y 36, 62 and 88, each 22 high; the top one is darker as the
    // pulled-out drawer, and each handle is 18 wide, centred, 8 below the drawer's top.
    for (int i = 0; i < 3; ++i) {
        const QRectF drawer(28, 36 + i * 26, 64, 22);
        p.setBrush(i == 0 ? Steel.darker(115) : SteelLight);
        p.drawRoundedRect(drawer, 2, 2);
        p.setBrush(Outline);
        p.drawRoundedRect(QRectF(drawer.center().x() - 9, drawer.top() + 8, 18, 5), 2, 2);
    }
    // the pulled drawer's folders, behind its front
    for (int i = 0; i < 4; ++i) {
        QPainterPath folder;
        // Folders stand at x 30, 45, 60 and 75, each 14 wide, with tops alternating between 8 and
        // 13 and bottoms on the top drawer's edge at 36.
        const qreal x = 30 + i * 15, top = 8 + (i % 2) * 5;
        folder.moveTo(x, 36);
        folder.lineTo(x, top + 4);
        folder.lineTo(x + 4, top);
        folder.lineTo(x + 10, top);
        folder.lineTo(x + 12, top + 4);
        folder.lineTo(x + 14, top + 4);
        folder.lineTo(x + 14, 36);
        folder.closeSubpath();
        p.setPen(QPen(Outline, 1.2));
        p.setBrush(i == 2 ? Blue.lighter(150) : Manila);
        p.drawPath(folder);
        p.setPen(QPen(Paper, 2));
        p.drawLine(QPointF(x + 3, top + 10), QPointF(x + 11, top + 10));
    }
    // Repaints the top drawer's front and handle over the folders' lower ends with the loop's
    // first-drawer rectangles (handle at 60 - 9 = 51, 36 + 8 = 44), so the folders seem to stand
    // behind it.
    p.setPen(QPen(Outline, 2));
    p.setBrush(Steel.darker(115));
    p.drawRoundedRect(QRectF(28, 36, 64, 22), 2, 2);
    p.setBrush(Outline);
    p.drawRoundedRect(QRectF(51, 44, 18, 5), 2, 2);
    return img;
}

// A photograph, a strip of film and a page of text fanned together, with a sound wave.
QImage Media() {
    QImage img = canvas();
    Painter p(&img);
    // page of text
    p.save();
    p.translate(70, 58);
    p.rotate(12);
    p.setPen(QPen(Outline, 1.5));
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
    p.setBrush(Outline);
    p.drawRect(QRectF(-14, -34, 28, 68));
    p.setBrush(Paper);
    for (int i = 0; i < 7; ++i) {
        p.drawRect(QRectF(-12, -31 + i * 9.5, 3.5, 4.5));
        p.drawRect(QRectF(8.5, -31 + i * 9.5, 3.5, 4.5));
    }
    p.setBrush(Blue.lighter(140));
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(-7, -30 + i * 21, 14, 17));
    p.restore();
    // photograph
    p.save();
    p.translate(52, 84);
    p.rotate(-4);
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-30, -22, 60, 44));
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
    // The path starts and ends on the view's bottom corners, so the fill covers the ground below
    // both curves.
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
    // Half-heights of the seven bars, each drawn symmetrically about y 100 at x 88 to 115, the
    // last still inside the canvas.
    const int heights[] = {4, 10, 16, 8, 13, 6, 3};
    for (int i = 0; i < 7; ++i) p.drawLine(QPointF(88 + i * 4.5, 100 - heights[i]), QPointF(88 + i * 4.5, 100 + heights[i]));
    return img;
}

}  // namespace SplashPictures
