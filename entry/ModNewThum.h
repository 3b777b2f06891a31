#pragma once
// The entry window's media cards: one card per pending media (NewMediaList 1..n), one below the
// other in FrmNew's ThumRow, scrolled by its VScr. Every rebuild is ClearThumNew then
// LoadThumNew; the callers keep NewMediaList's upper bound equal to NewMediaCount.
#include <QString>

struct NewMediaRec;

namespace ModNewThum {
// Removes every card but the template, which it hides, and makes the row one card high.
// NewThumCount is left as it is.
void ClearThumNew();
// Builds and fills one card per pending record (NewThumCount counts them), then lays them out.
void LoadThumNew();
// Creates card k (k >= 2, the next card after those that exist) as a hidden copy of the
// template, its controls inside it and its picture's events connected.
void LoadThumCtlNew(int k);
// Shows the NewThumCount cards one below the other, without gaps, and fits the scroll bar.
void ArrangeThumNew();
// Fits the scroll bar to the cards' height; the strip goes back to its first card.
void SetThumScrollNew();
// The picture a card shows for its media: the working copy itself for an image ("01"), the
// type's picture from the picture folder for "02" to "06"; "" for another code or a stored name
// that is not a bare file name.
QString PictureOf(const NewMediaRec& rec);
}  // namespace ModNewThum
