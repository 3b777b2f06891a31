/*
 * Builds the copies of a card's template controls, removes cards, and keeps the row in step with
 * its scroll bar. Each Copy function makes element k through Element, copies the template's look
 * with CopyLook, then its own type's settings. FitScroll sets the bar's range from the heights in
 * twips and then calls FollowScroll to place the row.
 */
#include "platform/CardStrip.h"

#include "platform/Twips.h"

namespace CardStrip {

void Place(QWidget* w, const QRect& twips) { Twips::Place(w, twips.x(), twips.y(), twips.width(), twips.height()); }

void CopyLook(const QWidget* from, QWidget* to) {
    to->setGeometry(from->geometry());
    to->setAutoFillBackground(from->autoFillBackground());
    to->setPalette(from->palette());
    to->setFont(from->font());
    to->setToolTip(from->toolTip());
    to->setHidden(true);
}

QFrame* CopyFrame(const QFrame* from, int k) {
    auto* w = Element<QFrame>(from->parentWidget(), from->objectName(), k);
    CopyLook(from, w);
    w->setFrameStyle(from->frameStyle());
    return w;
}

QLineEdit* CopyEdit(const QLineEdit* from, QWidget* parent, int k) {
    auto* w = Element<QLineEdit>(parent, from->objectName(), k);
    CopyLook(from, w);
    w->setText(from->text());
    w->setMaxLength(from->maxLength());
    return w;
}

QvImageView* CopyView(const QvImageView* from, QWidget* parent, int k) {
    auto* w = Element<QvImageView>(parent, from->objectName(), k);
    CopyLook(from, w);
    w->setBorderStyle(from->BorderStyle());
    w->setStretch(from->Stretch());
    return w;
}

void Drop(QWidget* card) {
    card->hide();
    card->setParent(nullptr);
    card->deleteLater();
}

void FitScroll(QvVScrollBar* bar, QWidget* row, const QWidget* area) {
    const int rowHeight = int(Twips::fromPixels(row->height()));
    const int areaHeight = int(Twips::fromPixels(area->height()));
    bar->setMin(0);
    // A row 6000 twips high in a 4000-twip area gives Max 2000; a 3000-twip row gives Max -1000
    // and a disabled bar.
    bar->setMax(rowHeight - areaHeight);
    bar->setEnabled(rowHeight > areaHeight);
    bar->setValue(bar->Min());
    FollowScroll(bar, row);
}

void FollowScroll(const QvVScrollBar* bar, QWidget* row) { row->move(row->x(), -Twips::toPixels(bar->Value())); }

}  // namespace CardStrip
