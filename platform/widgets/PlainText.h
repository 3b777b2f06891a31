#pragma once
// Text from the archive, a settings file, a file name or a user is shown as written, wherever it
// appears. Qt takes a label's, a message box's or a tool tip's text as rich text when it looks
// like markup (Qt::mightBeRichText), and rich text loads the pictures it names on the window's
// thread: a local file read whole (a device or a FIFO without end), a data: URL decoded from
// the text itself. The platform's own labels are plain from construction (Forms::make, the card
// strip's elements, the label button, the status bar's panels, the boxes of platform/widgets/Dialogs);
// these are for every other label and for tool tips.
#include <QString>

class QLabel;
class QWidget;

namespace QvText {

// Makes the label show its text as written, whatever it looks like; returns the label.
QLabel* Plain(QLabel* label);
// A new label showing text as written.
QLabel* Label(const QString& text = QString(), QWidget* parent = nullptr);
// Sets the label's text, shown as written.
void Set(QLabel* label, const QString& text);

// Rich text that shows text as written, its white space kept: for a caption of the system's own
// that needs formatting around a stored part.
QString Rich(const QString& text);
// A tool tip that shows text as written: the text itself when Qt takes it as plain anyway,
// else its rich form. (Qt's tool tip has no plain-text setting.)
QString Tip(const QString& text);
void SetToolTip(QWidget* w, const QString& text);

}  // namespace QvText
