#pragma once
// A strip of cards that scrolls vertically: a viewport (the "area") onto a row that holds the
// cards and moves up and down with a scroll bar. Each card is element k of a set of control
// arrays; element 1 is the design-time template, and later elements are copies of it made at
// run time. Both the catalogue's thumbnail strip and the entry window's cards are built this way.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <array>

#include "platform/ImageView.h"
#include "platform/VScrollBar.h"

namespace CardStrip {

// A new control of element k of the array name: its objectName is the array's name and its
// property "Index" is k, as the windows address control arrays.
template <class T> T* Element(QWidget* parent, const QString& name, int k) {
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setProperty("Index", k);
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

// Gives `to` the template's place in its container, colours, font and tooltip, hidden.
void CopyLook(const QWidget* from, QWidget* to);
// Copies of a template control as element k, hidden. A frame stays in the template's container;
// the others go into parent (the new card).
QFrame* CopyFrame(const QFrame* from, int k);
QLabel* CopyLabel(const QLabel* from, QWidget* parent, int k);   // text or picture, alignment
QLineEdit* CopyEdit(const QLineEdit* from, QWidget* parent, int k);
QvImageView* CopyView(const QvImageView* from, QWidget* parent, int k);   // border and stretch

// Takes a card and every control in it out of the window at once. The objects are deleted when
// control returns to the event loop, since the removal may run inside an event of the card.
void Drop(QWidget* card);

// Fits the bar to the row's height inside the area, in twips: Min 0, Max the row's height minus
// the area's (negative while everything fits), enabled only while the row is higher than the
// area. The bar goes back to Min and the row to its top either way, so a strip that has just
// become short enough never keeps its first cards out of view.
void FitScroll(QvVScrollBar* bar, QWidget* row, const QWidget* area);
// Moves the row so that the bar's value, in twips, lies at the top of the area.
void FollowScroll(const QvVScrollBar* bar, QWidget* row);

}  // namespace CardStrip
