#pragma once
// Answers the boxes and dialogs a test expects, in order. A box nobody answered fails the test
// with its text; so does an answer left over when the test ends.
#include <QColor>
#include <QList>
#include <QString>
#include <deque>
#include <variant>

#include "platform/widgets/Dialogs.h"

class TestDialogs final : public Dlg::Provider {
public:
    struct Shown {
        QString kind;     // "msg", "input", "open", "save", "folder", "choice"
        QString prompt;
        int style = 0;
        QString title;
        QString filter;
    };
    QList<Shown> shown;
    QStringList suggestedNames;   // the file name each save dialog offered, in order

    TestDialogs();
    ~TestDialogs() override;

    // Queue the answer to the next message box; with expect, its text must be that.
    void answer(int result, const QString& expect = QString());
    // Shorthand: the next box must say this; it is answered OK.
    void expect(const QString& text) { answer(Dlg::vbOK, text); }
    void answerInput(const QString& text, bool ok = true);
    void answerOpen(const QString& path, int filterIndex = 1, bool ok = true);
    void answerSave(const QString& path, int filterIndex = 1, bool ok = true);
    // The next save dialog is Qt's own, run by production code (the test drives it, e.g. from a
    // timer); its answer is what that dialog gives.
    void answerSaveWithQt();
    void answerFolder(const QString& path);
    // The next list choice picks entry index (-1: cancelled); the list offered is kept in choices.
    void answerChoice(int index);
    QList<QStringList> choices;
    // The next colour dialog (shown as kind "color") picks colour (an invalid one: cancelled).
    void answerColor(const QColor& colour);
    // The next print dialog (kind "print") prints into the PDF file pdfPath ("": cancelled).
    void answerPrint(const QString& pdfPath);

    int pending() const { return int(queue.size()); }
    QStringList messages() const;   // every message-box text shown so far

    int msgBox(const QString& prompt, int style, const QString& title) override;
    bool inputBox(const QString& prompt, const QString& title, const QString& def, QString& out) override;
    Dlg::FileAnswer openFile(const QString& title, const QString& filter, int idx, const QString& dir) override;
    Dlg::FileAnswer saveFile(const QString& title, const QString& filter, int idx, const QString& s) override;
    QString pickFolder(const QString& title, const QString& dir) override;
    int chooseItem(const QString& prompt, const QStringList& items, int current, const QString& title) override;
    bool chooseColor(QColor& colour, const QString& title) override;
    bool printSetup(QPrinter& printer, const QString& title, int pages) override;

private:
    struct Msg { int result; QString expect; };
    struct Input { QString text; bool ok; };
    struct File { QString kind; Dlg::FileAnswer a; };
    struct Folder { QString path; };
    struct Choice { int index; };
    struct Colour { QColor colour; };
    struct Print { QString pdf; };
    using Answer = std::variant<Msg, Input, File, Folder, Choice, Colour, Print>;
    std::deque<Answer> queue;
    template <class T> bool next(const QString& what, T& out);
};
