#pragma once
// What the user and document-type windows share: their face below a menu bar, the pair of a
// visible name list and a hidden key list, and their messages.
#include <QMenuBar>
#include <QString>

#include "platform/widgets/Forms.h"
#include "platform/widgets/ListControls.h"

namespace AdminWindow {

inline const QString MsgNoPermission = QStringLiteral("No Permission Granted !");
inline const QString MsgUpdated = QStringLiteral("Data Updated !");
inline const QString MsgDeleted = QStringLiteral("Data Deleted !");
inline const QString MsgNotSaved = QStringLiteral("Data Not Saved ! Please Try Again !");
inline const QString MsgNotUpdated = QStringLiteral("Data Not Updated ! Please Try Again !");
inline const QString MsgNotDeleted = QStringLiteral("Data Not Deleted ! Please Try Again !");

// An information box titled "Quorvane".
void Info(const QString& text);

using Forms::make;

// Gives the window its design font and light-blue background, a menu bar and, below it, the
// face of widthTwips by heightTwips that its controls are placed on; the window keeps that size.
QWidget* Build(QvForm* form, QMenuBar*& menuBar, int widthTwips, int heightTwips);

// Fills names and keys from a statement's two columns, entry i of one belonging to entry i of
// the other, with nothing picked; a failure is logged under tag (the rows before it stay).
void FillLists(QvComboBox* names, QvListBox* keys, const QString& sql, const QString& nameColumn,
               const QString& keyColumn, const QString& tag);
// Picks nothing in either list and empties the name box.
void ClearPick(QvComboBox* names, QvListBox* keys);

}  // namespace AdminWindow
