#pragma once
// Message, Yes/No and input boxes and the file and folder dialogs. Every window reaches them
// through these functions so that tests can answer in advance (tests/support/TestDialogs.h).
#include <QString>
#include <QStringList>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QPrinter;
class QColor;

namespace Dlg {

// Styles and results keep the values the windows were written against.
enum Style : int {
    vbOKOnly = 0, vbOKCancel = 1, vbYesNoCancel = 3, vbYesNo = 4,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256,
};
enum Result : int { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

inline const QString AppTitle = QStringLiteral("Quorvane");

struct FileAnswer {
    bool ok = false;
    QString path;
    int filterIndex = 1;   // 1-based, as the filter lists its entries
};

// The boxes and dialogs a window can raise. Production uses Qt; tests install their own.
class Provider {
public:
    virtual ~Provider() = default;
    virtual int msgBox(const QString& prompt, int style, const QString& title) = 0;
    // Returns false when the user cancelled.
    virtual bool inputBox(const QString& prompt, const QString& title, const QString& def, QString& out) = 0;
    virtual FileAnswer openFile(const QString& title, const QString& filter, int filterIndex, const QString& dir) = 0;
    virtual FileAnswer saveFile(const QString& title, const QString& filter, int filterIndex, const QString& suggested) = 0;
    virtual QString pickFolder(const QString& title, const QString& dir) = 0;  // "" when cancelled
    // One entry picked from a list (position from 0); -1 when cancelled. Qt's list choice
    // unless a provider answers it (DialogsChoice.cpp).
    virtual int chooseItem(const QString& prompt, const QStringList& items, int current, const QString& title);
    // The colour dialog, starting at colour; false (colour untouched) when cancelled.
    // Qt's unless a provider answers it (DialogsColor.cpp).
    virtual bool chooseColor(QColor& colour, const QString& title);
    // The print dialog set up on printer, offering a range of pages 1 to `pages` when there
    // are any (0: no range); false when cancelled (DialogsColor.cpp).
    virtual bool printSetup(QPrinter& printer, const QString& title, int pages);
};

void setProvider(Provider* p);   // nullptr restores the Qt provider
Provider& provider();
// Qt's own dialogs, whatever provider is set: a test provider can hand a dialog on to them.
Provider& qtProvider();

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = AppTitle);
// "" when cancelled, as the system's input box answers.
QString InputBox(const QString& prompt, const QString& title = AppTitle, const QString& def = QString());
FileAnswer OpenFile(const QString& title, const QString& filter, int filterIndex = 1, const QString& dir = QString());
// Offers the name `suggested` (a bare name or a full path) unchanged, on the filter entry it
// belongs to (FilterOf; none selected when it matches none): the dialog never swaps its suffix
// for another entry's.
FileAnswer SaveFile(const QString& title, const QString& filter, const QString& suggested);
QString PickFolder(const QString& title, const QString& dir = QString());
int ChooseItem(const QString& prompt, const QStringList& items, int current = 0, const QString& title = AppTitle);
bool ChooseColor(QColor& colour, const QString& title = AppTitle);
bool PrintSetup(QPrinter& printer, const QString& title = AppTitle, int pages = 0);

// The message and input boxes as production shows them, set up without being shown: the prompt
// is shown as written, whatever it holds (PlainText.h). PrepareMessageBox returns the result of
// a box closed without a button.
int PrepareMessageBox(QMessageBox& box, const QString& prompt, int style, const QString& title);
void PrepareInputBox(QInputDialog& d, const QString& prompt, const QString& title, const QString& def);

// The settings keep filters as "Description|patterns|Description|patterns|..." with patterns
// separated by ';'. Qt wants one "Description (p1 p2)" entry per pair; entry n stays pair n.
QStringList QtFilters(const QString& systemFilter);
// The patterns of entry n (from 1) of a settings filter, as written ("*.jpg"); none when there
// is no such entry.
QStringList FilterPatterns(const QString& systemFilter, int n);
// The entry (from 1) a file belongs to: `picked` when the file's name matches one of its
// patterns, else the first entry whose patterns match it; 0 when it matches none. Patterns are
// matched as the file dialog matches them, without letter case.
int FilterOf(const QString& systemFilter, const QString& fileName, int picked);

// The file dialog's filters: the settings' entries in order, each shown once (its description
// already lists the patterns), entry filterIndex selected.
void PrepareFileDialog(QFileDialog& d, const QString& systemFilter, int filterIndex);
// The entry (from 1) selected in a dialog PrepareFileDialog set up, by its position in the list:
// two entries of equal text are still told apart.
int PickedFilter(const QFileDialog& d);

}  // namespace Dlg
