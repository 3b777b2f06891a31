#pragma once
// A strip of cards that scrolls vertically: a viewport (the "area") onto a row that holds the
// cards and moves up and down with a scroll bar. Each card is element k of a set of control
// arrays; element 1 is the design-time template, and later elements are copies of it made at
// run time. Both the catalogue's thumbnail strip and the entry window's cards are built this way.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <optional>
#include <type_traits>

#include "platform/widgets/Colors.h"
#include "platform/picture/ImageView.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Twips.h"
#include "platform/widgets/VScrollBar.h"

namespace CardStrip {

// A new control of element k of the array name: its objectName is the array's name and its
// property "Index" is k, as the windows address control arrays.
template <class T> T* Element(QWidget* parent, const QString& name, int k) {
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setProperty("Index", k);
    if constexpr (std::is_base_of_v<QLabel, T>) QvText::Plain(w);
    return w;
}

// Runs fn on each control array of a window's cards; the catalogue strip and the entry window
// name their arrays alike.
template <class Window, class Fn> void EachArray(Window& w, Fn fn) {
    fn(w.Media);
    fn(w.ImageThum);
    fn(w.lblName);
    fn(w.LblIndex);
    fn(w.LblTitleThum);
    fn(w.LbltTitleThum);
    fn(w.LblDescThum);
    fn(w.LbltDescThum);
    fn(w.LblNoteThum);
    fn(w.LbltNoteThum);
    fn(w.ImgtUpdate);
}

// The controls of card k of a window, its frame first.
template <class Window> std::array<QWidget*, 11> CardControls(const Window& w, int k) {
    return {w.Media[k],         w.ImageThum[k],   w.lblName[k],     w.LblIndex[k],
            w.LblTitleThum[k],  w.LbltTitleThum[k], w.LblDescThum[k], w.LbltDescThum[k],
            w.LblNoteThum[k],   w.LbltNoteThum[k],  w.ImgtUpdate[k]};
}

// Where the template card's controls lie (twips, inside the card; the card inside its row) and
// how its texts look. Each strip has its own figures; the card is built one way.
struct Layout {
    QRect card, picture, index, name, update;
    struct Line {
        const char* caption;
        int captionTop, captionHeight, boxTop, boxHeight;
    };
    Line title, desc, note;
    int captionLeft = 0, captionWidth = 0, boxLeft = 0, boxWidth = 0;
    int nameIndent = 0;
    std::optional<QFont> font = std::nullopt;       // captions, boxes and the number; the window's own when none
    std::optional<QFont> nameFont = std::nullopt;
    std::optional<quint32> textColor = std::nullopt;   // of captions and boxes
};

void Place(QWidget* w, const QRect& twips);

// Builds card 1, the template, of a window's arrays in row, hidden. The update icon takes the
// element type of the window's ImgtUpdate array and shows picture.
template <class Window> void BuildTemplate(Window& w, QWidget* row, const Layout& l, const QPixmap& picture) {
    EachArray(w, [](auto& v) { v.assign(2, nullptr); });
    auto* card = Element<QFrame>(row, "Media", 1);
    Colors::SetBackColor(card, Colors::LightGrey);
    Place(card, l.card);
    w.Media[1] = card;

    w.ImageThum[1] = Element<QvImageView>(card, "ImageThum", 1);
    w.ImageThum[1]->setStretch(true);
    Place(w.ImageThum[1], l.picture);

    auto* index = Element<QLabel>(card, "LblIndex", 1);
    if (l.font) index->setFont(*l.font);
    index->setAlignment(Qt::AlignCenter);
    Colors::SetBackColor(index, Colors::NameBack);
    Colors::SetForeColor(index, Colors::White);
    Place(index, l.index);
    w.LblIndex[1] = index;

    auto* name = Element<QLabel>(card, "lblName", 1);
    if (l.nameFont) name->setFont(*l.nameFont);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setIndent(l.nameIndent);
    Colors::SetBackColor(name, Colors::NameBack);
    Colors::SetForeColor(name, Colors::WindowText);
    Place(name, l.name);
    w.lblName[1] = name;

    auto line = [&](const char* captionName, const char* boxName, const Layout::Line& at) {
        auto* c = Element<QLabel>(card, QString::fromLatin1(captionName), 1);
        c->setText(QString::fromLatin1(at.caption));
        auto* b = Element<QLineEdit>(card, QString::fromLatin1(boxName), 1);
        Colors::SetBackColor(b, Colors::White);
        for (QWidget* x : {static_cast<QWidget*>(c), static_cast<QWidget*>(b)}) {
            if (l.font) x->setFont(*l.font);
            if (l.textColor) Colors::SetForeColor(x, *l.textColor);
        }
        Place(c, QRect(l.captionLeft, at.captionTop, l.captionWidth, at.captionHeight));
        Place(b, QRect(l.boxLeft, at.boxTop, l.boxWidth, at.boxHeight));
        return std::pair{c, b};
    };
    std::tie(w.LblTitleThum[1], w.LbltTitleThum[1]) = line("LblTitleThum", "LbltTitleThum", l.title);
    std::tie(w.LblDescThum[1], w.LbltDescThum[1]) = line("LblDescThum", "LbltDescThum", l.desc);
    std::tie(w.LblNoteThum[1], w.LbltNoteThum[1]) = line("LblNoteThum", "LbltNoteThum", l.note);

    using Update = std::remove_pointer_t<typename std::decay_t<decltype(w.ImgtUpdate)>::value_type>;
    auto* update = Element<Update>(card, "ImgtUpdate", 1);
    update->setPixmap(picture);
    update->setAlignment(Qt::AlignCenter);
    update->setToolTip(QStringLiteral("Update Record Information"));
    Place(update, l.update);
    w.ImgtUpdate[1] = update;
    card->hide();
}

// Gives `to` the template's place in its container, colours, font and tooltip, hidden, and the
// wheel's way to the bar (WheelScrolls).
void CopyLook(const QWidget* from, QWidget* to);
// Copies of a template control as element k, hidden. A frame stays in the template's container;
// the others go into parent (the new card).
QFrame* CopyFrame(const QFrame* from, int k);
// Text or picture, alignment; as a T (a QLabel or a label that acts as a button).
template <class T = QLabel> T* CopyLabel(const QLabel* from, QWidget* parent, int k) {
    auto* w = Element<T>(parent, from->objectName(), k);
    CopyLook(from, w);
    w->setAlignment(from->alignment());
    w->setIndent(from->indent());
    const QPixmap picture = from->pixmap();
    if (!picture.isNull()) w->setPixmap(picture);
    else w->setText(from->text());
    return w;
}
QLineEdit* CopyEdit(const QLineEdit* from, QWidget* parent, int k);
QvImageView* CopyView(const QvImageView* from, QWidget* parent, int k);   // border and stretch

// Appends card k (the next after those that exist) to a window's arrays: a hidden copy of the
// template with its controls inside it. The caller wires its events.
template <class Window> void CopyCard(Window& w, int k) {
    QFrame* card = CopyFrame(w.Media[1], k);
    w.Media.push_back(card);
    w.ImageThum.push_back(CopyView(w.ImageThum[1], card, k));
    w.lblName.push_back(CopyLabel(w.lblName[1], card, k));
    w.LblIndex.push_back(CopyLabel(w.LblIndex[1], card, k));
    w.LblTitleThum.push_back(CopyLabel(w.LblTitleThum[1], card, k));
    w.LbltTitleThum.push_back(CopyEdit(w.LbltTitleThum[1], card, k));
    w.LblDescThum.push_back(CopyLabel(w.LblDescThum[1], card, k));
    w.LbltDescThum.push_back(CopyEdit(w.LbltDescThum[1], card, k));
    w.LblNoteThum.push_back(CopyLabel(w.LblNoteThum[1], card, k));
    w.LbltNoteThum.push_back(CopyEdit(w.LbltNoteThum[1], card, k));
    using Update = std::remove_pointer_t<typename std::decay_t<decltype(w.ImgtUpdate)>::value_type>;
    w.ImgtUpdate.push_back(CopyLabel<Update>(w.ImgtUpdate[1], card, k));
}

// Cards 1..n their unselected look.
template <class Window> void ClearLook(Window& w, int n) {
    for (int k = 1; k <= n; ++k) {
        Colors::SetForeColor(w.lblName[k], Colors::Black);
        Colors::SetBackColor(w.lblName[k], Colors::NameBack);
        Colors::SetBackColor(w.LblIndex[k], Colors::NameBack);
        Colors::SetBackColor(w.Media[k], Colors::LightGrey);
        w.ImageThum[k]->setBorderStyle(0);
    }
}

// Card k its selected look; with border, its picture framed too.
template <class Window> void Highlight(Window& w, int k, bool border) {
    Colors::SetForeColor(w.lblName[k], Colors::White);
    Colors::SetBackColor(w.lblName[k], Colors::NameSelected);
    Colors::SetBackColor(w.LblIndex[k], Colors::NameSelected);
    Colors::SetBackColor(w.Media[k], Colors::CardSelected);
    if (border) w.ImageThum[k]->setBorderStyle(1);
}

// Takes a card and every control in it out of the window at once. The objects are deleted when
// control returns to the event loop, since the removal may run inside an event of the card.
void Drop(QWidget* card);
// Drops the last card k (k >= 2) of a window's arrays, which end at k - 1 afterwards.
template <class Window> void DropCard(Window& w, int k) {
    Drop(w.Media[k]);
    EachArray(w, [k](auto& v) { v.resize(size_t(k)); });
}

// Fits the bar to the row's height inside the area, in twips: Min 0, Max the row's height minus
// the area's (negative while everything fits), enabled only while the row is higher than the
// area. The bar goes back to Min and the row to its top either way, so a strip that has just
// become short enough never keeps its first cards out of view.
void FitScroll(QvVScrollBar* bar, QWidget* row, const QWidget* area);
// Moves the row so that the bar's value, in twips, lies at the top of the area.
void FollowScroll(const QvVScrollBar* bar, QWidget* row);
// The wheel turned anywhere over the area (its row, a card's picture, texts and boxes) scrolls
// the strip as turned over its bar, the desktop's convention. Called once the template card is
// built; the cards copied from it later take the same way.
void WheelScrolls(QWidget* area, QvVScrollBar* bar);

}  // namespace CardStrip
