/*
 * Draws the report header's folder picture into a white 160 by 160 image with one painter, layer
 * by layer: the folder's back, a tilted photograph and film strip, then the folder's front and a
 * note. Later shapes cover earlier ones, so the front hides the lower parts of the photograph and
 * film strip and they seem to stand inside the folder; reordering the blocks changes what
 * overlaps.
 */
#include "assets/ReportPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace Pictures {

QImage MediaFolder() {
    QImage img(160, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor folder(232, 178, 64), folderDark(196, 138, 36), paper(252, 252, 248);

    // The folder's back with its tab.
    QPainterPath back;
    back.moveTo(14, 40);
    back.lineTo(62, 40);
    back.lineTo(72, 52);
    back.lineTo(146, 52);
    back.lineTo(146, 136);
    back.lineTo(14, 136);
    back.closeSubpath();
    p.setPen(QPen(folderDark, 2));
    p.setBrush(folderDark.lighter(115));
    p.drawPath(back);

    // A photograph: sky, sun and a hill.
    p.save();
    p.translate(40, 26);
    p.rotate(-8);
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.setBrush(paper);
    p.drawRect(0, 0, 56, 46);
    p.fillRect(QRectF(4, 4, 48, 38), QColor(150, 200, 240));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(40, 14), 5, 5);
    p.setBrush(QColor(70, 150, 70));
    QPainterPath hill;
    hill.moveTo(4, 42);
    hill.quadTo(22, 18, 52, 42);
    p.drawPath(hill);
    p.restore();

    // A film strip.
    p.save();
    p.translate(86, 22);
    p.rotate(10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(45, 45, 55));
    p.drawRect(0, 0, 36, 54);
    p.setBrush(paper);
    for (int i = 0; i < 6; ++i) {
        // Six sprocket holes a side, 8.5 apart: the last (i = 5) spans y 45.5 to 50.5, inside the
        // strip's 54-pixel height.
        p.drawRect(QRectF(3, 3 + i * 8.5, 4, 5));
        p.drawRect(QRectF(29, 3 + i * 8.5, 4, 5));
    }
    p.setBrush(QColor(120, 90, 170));
    p.drawRect(QRectF(10, 5, 16, 20));
    p.drawRect(QRectF(10, 29, 16, 20));
    p.restore();

    // The folder's front, open towards the viewer.
    QPainterPath front;
    front.moveTo(8, 68);
    front.lineTo(152, 68);
    front.lineTo(142, 136);
    front.lineTo(18, 136);
    front.closeSubpath();
    p.setPen(QPen(folderDark, 2));
    p.setBrush(folder);
    p.drawPath(front);

    // A note on the front.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    p.drawEllipse(QPointF(70, 112), 8, 6);
    p.drawEllipse(QPointF(94, 106), 8, 6);
    p.setPen(QPen(QColor(40, 90, 160), 3));
    // Each stem starts 7 right of its note head's centre (70 + 7, 94 + 7), near the head's 8-pixel
    // right edge, and the third line joins the stem tops into a beam.
    p.drawLine(QPointF(77, 112), QPointF(77, 86));
    p.drawLine(QPointF(101, 106), QPointF(101, 80));
    p.drawLine(QPointF(77, 86), QPointF(101, 80));
    return img;
}

}  // namespace Pictures
