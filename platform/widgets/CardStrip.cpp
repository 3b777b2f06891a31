#include "platform/widgets/CardStrip.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/system/Twips.h"

namespace CardStrip {

namespace {

// The property through which each control of a strip names the wheel's way to the strip's bar,
// so that a copy of it takes the same way.
const char* const WheelProperty = "CardStripWheel";

// Hands every turn of the wheel over the controls it watches to the bar, as if it were turned
// over the bar itself.
class WheelToBar : public QObject {
public:
    WheelToBar(QWidget* area, QvVScrollBar* bar) : QObject(area), m_bar(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        // Not passed on to the window either: the strip is what lies under the pointer.
        if (!m_bar) return true;
        const auto* w = static_cast<const QWheelEvent*>(e);
        QScrollBar* target = m_bar->widget();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent over(at, target->mapToGlobal(at), w->pixelDelta(), w->angleDelta(), w->buttons(), w->modifiers(),
                         w->phase(), w->inverted(), w->source(), w->pointingDevice());
        QCoreApplication::sendEvent(target, &over);
        return true;
    }

private:
    QPointer<QvVScrollBar> m_bar;
};

void watchWheel(QWidget* w, QObject* filter) {
    w->installEventFilter(filter);
    w->setProperty(WheelProperty, QVariant::fromValue(filter));
}

}  // namespace

void Place(QWidget* w, const QRect& twips) { Twips::Place(w, twips.x(), twips.y(), twips.width(), twips.height()); }

void CopyLook(const QWidget* from, QWidget* to) {
    to->setGeometry(from->geometry());
    to->setAutoFillBackground(from->autoFillBackground());
    to->setPalette(from->palette());
    to->setFont(from->font());
    to->setToolTip(from->toolTip());
    to->setHidden(true);
    if (auto* wheel = from->property(WheelProperty).value<QObject*>()) watchWheel(to, wheel);
}

void WheelScrolls(QWidget* area, QvVScrollBar* bar) {
    auto* filter = new WheelToBar(area, bar);
    watchWheel(area, filter);
    for (QWidget* w : area->findChildren<QWidget*>()) watchWheel(w, filter);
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
    bar->setMax(rowHeight - areaHeight);
    bar->setEnabled(rowHeight > areaHeight);
    bar->setValue(bar->Min());
    FollowScroll(bar, row);
}

void FollowScroll(const QvVScrollBar* bar, QWidget* row) { row->move(row->x(), -Twips::toPixels(bar->Value())); }

}  // namespace CardStrip
