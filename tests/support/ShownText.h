#pragma once
// What the user reads of a text that may look like markup: stored texts that Qt would take as
// rich text (pictures by data: URL and by a device's name among them), and what a label or a
// tool tip shows of a text.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QLabel;

namespace ShownText {

// Named texts that Qt's rich text would read as markup, or whose markup characters must show as
// themselves: a picture as a data: URL (a 79-byte icon whose PNG claims a 2 GB text chunk, found
// by fuzzing), a picture named by a device that never ends, a tag, an entity, lone brackets.
QList<std::pair<QString, QString>> Hostile();

// What a label shows: its text when it reads it as plain text, else the rich text's reading.
QString Of(const QLabel* label);
// Qt's tool tip label while a tip is shown; nullptr when none is.
QLabel* ToolTip();
// What a tool tip shows of tip (Qt's tool tip takes markup when it looks like it).
QString OfTip(const QString& tip);
// The labels alive that hold a text and may read it as markup (not set to plain text), Qt's own
// tool tip apart (it shows what QvText::Tip made): "objectName (window): text". A window that
// forgets the platform's plain labels shows up here.
QStringList LabelsNotPlain();

}  // namespace ShownText
