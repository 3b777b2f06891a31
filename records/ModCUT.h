#pragma once
#include <QString>
// Record operations on the shown document and its media.
namespace ModCUT {
// With ChkAnyDoc: whether any document exists. Otherwise: whether the entry window's serial
// number is taken, compared without letter case. When the check cannot run, a serial counts as
// taken, so nothing is filed twice.
bool ChkDataCUT();

// Loads the media of the document CurNodeText into ThumArr (elements 1..n by position) and sets
// MediaRecCount; items stored in the database are written out into TempDir under their stored
// names, for a user who may view the document. A load that stops early leaves MediaRecCount
// counting only the complete items.
void SetPreThumCUT();
// Writes the stored bytes of the item of document serialNo at position index to a new file in
// TempDir (mode 0600) and leaves its name in TempFileName; confidential bytes are decrypted.
// Nothing is written (false) when the row is missing, has no bytes, or the user may not view it.
bool DisplayBlob(const QString& serialNo, const QString& index);
bool DisplayBlob(const QString& serialNo, int index);
// The progress bar's value after item k of n: k times 100 / n taken to the nearest hundredth,
// never above 100, and 100 after the last item.
double LoadProgress(int k, int n);

// The strip procedures of the catalogue window, under the module's names.
void ClearThumCUT();
void DisplayThumCUT();
void LoadThumCtlCUT(int k);
void SusunThumCUT();
void SetScrollThumCUT();
void ClearDataCUT();

// The shown document's record (ModCUT_Doc.cpp).
// Fills FrmMainData's CmbSource with the type names and LstSourceId with their ids, in name
// order, entry k of both the same type. The lists are emptied first.
void SetComboSourceCUT();
// Fills the document form from the TabMain row of CurNodeText and sets DocOwner and DocPublic;
// dates are shown "dd-mmm-yyyy". DocOwner and DocPublic are emptied first, so a load that fails
// (false) grants no rights from the document shown before.
bool RetDataCut();
// Sets RowUserInsert to the name of the user OwnerId; a user without a row leaves it as it is.
void RetDataInputer(const QString& OwnerId);
// Writes the document form into the TabMain row of CurNodeText (title and description
// upper-cased, an empty date as no date). SerialNo, owner, category and position stay.
// False when nothing was saved.
bool UpdateDataMainCUT();
}
