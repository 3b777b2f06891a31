/*
 * Stands in for every dialog the code under test opens. Each dialog method first appends a Shown
 * record, then asks next for an answer of the type it needs from a FIFO queue filled by the answer
 * functions. An empty queue or an answer of the wrong type fails the test, and the method returns
 * a cancel-like value. Construction installs the object as the Dlg provider; destruction removes
 * it and fails if any answers are left.
 */
#include "TestDialogs.h"

#include <QPrinter>
#include <QTest>

TestDialogs::TestDialogs() { Dlg::setProvider(this); }

TestDialogs::~TestDialogs() {
    Dlg::setProvider(nullptr);
    // The provider is removed before the check, so a failure here cannot leave later dialogs
    // routed to a dead object.
    if (!queue.empty())
        QTest::qFail(qPrintable(QStringLiteral("%1 queued dialog answer(s) never used").arg(queue.size())),
                     __FILE__, __LINE__);
}

// The default expect is a null QString, which makes msgBox skip the text check; an empty but
// non-null expect would demand an empty prompt.
void TestDialogs::answer(int result, const QString& expect) { queue.push_back(Msg{result, expect}); }
void TestDialogs::answerInput(const QString& text, bool ok) { queue.push_back(Input{text, ok}); }
void TestDialogs::answerOpen(const QString& path, int idx, bool ok) {
    queue.push_back(File{"open", Dlg::FileAnswer{ok, path, idx}});
}
void TestDialogs::answerSave(const QString& path, int idx, bool ok) {
    queue.push_back(File{"save", Dlg::FileAnswer{ok, path, idx}});
}
// The empty FileAnswer is never returned; saveFile sees kind "qt-save" and hands the call to Qt's
// provider.
void TestDialogs::answerSaveWithQt() { queue.push_back(File{"qt-save", {}}); }
void TestDialogs::answerFolder(const QString& path) { queue.push_back(Folder{path}); }
void TestDialogs::answerChoice(int index) { queue.push_back(Choice{index}); }

QStringList TestDialogs::messages() const {
    QStringList out;
    for (const auto& s : shown)
        if (s.kind == "msg") out << s.prompt;
    return out;
}

// Answers are used strictly in order: if the front answer is of another type, it stays queued and
// the test fails. For example, an answerInput queued before an expected message box fails at that
// box. shown.last() holds because every caller appends to shown before calling next.
template <class T> bool TestDialogs::next(const QString& what, T& out) {
    if (queue.empty() || !std::holds_alternative<T>(queue.front())) {
        QTest::qFail(qPrintable(QStringLiteral("unanswered %1: \"%2\"").arg(shown.last().kind, what)),
                     __FILE__, __LINE__);
        return false;
    }
    out = std::get<T>(queue.front());
    queue.pop_front();
    return true;
}

int TestDialogs::msgBox(const QString& prompt, int style, const QString& title) {
    shown.append({"msg", prompt, style, title, {}});
    Msg m;
    // An unanswered box reads as Cancel to the caller.
    if (!next(prompt, m)) return Dlg::vbCancel;
    if (!m.expect.isNull() && m.expect != prompt)
        QTest::qFail(qPrintable(QStringLiteral("message box said \"%1\", expected \"%2\"").arg(prompt, m.expect)),
                     __FILE__, __LINE__);
    return m.result;
}

bool TestDialogs::inputBox(const QString& prompt, const QString& title, const QString&, QString& out) {
    shown.append({"input", prompt, 0, title, {}});
    Input i;
    if (!next(prompt, i)) return false;
    out = i.text;
    return i.ok;
}

Dlg::FileAnswer TestDialogs::openFile(const QString& title, const QString& filter, int, const QString&) {
    shown.append({"open", title, 0, title, filter});
    File f;
    if (!next(title, f)) return {};
    // A mismatched kind fails the test but still returns the queued answer.
    if (f.kind != "open") QTest::qFail("a save answer was queued for an open dialog", __FILE__, __LINE__);
    return f.a;
}

Dlg::FileAnswer TestDialogs::saveFile(const QString& title, const QString& filter, int idx, const QString& suggested) {
    shown.append({"save", title, 0, title, filter});
    suggestedNames << suggested;
    File f;
    if (!next(title, f)) return {};
    // Qt's provider runs a real dialog, which blocks until the test closes it.
    if (f.kind == "qt-save") return Dlg::qtProvider().saveFile(title, filter, idx, suggested);
    if (f.kind != "save") QTest::qFail("an open answer was queued for a save dialog", __FILE__, __LINE__);
    return f.a;
}

QString TestDialogs::pickFolder(const QString& title, const QString&) {
    shown.append({"folder", title, 0, title, {}});
    Folder f;
    if (!next(title, f)) return {};
    return f.path;
}

int TestDialogs::chooseItem(const QString& prompt, const QStringList& items, int, const QString& title) {
    shown.append({"choice", prompt, 0, title, {}});
    choices.append(items);
    Choice c;
    // -1 tells the caller the choice was cancelled.
    if (!next(prompt, c)) return -1;
    return c.index;
}

void TestDialogs::answerColor(const QColor& colour) { queue.push_back(Colour{colour}); }
void TestDialogs::answerPrint(const QString& pdfPath) { queue.push_back(Print{pdfPath}); }

bool TestDialogs::chooseColor(QColor& colour, const QString& title) {
    shown.append({"color", title, 0, title, {}});
    Colour c;
    // An invalid colour acts as Cancel, and the caller's colour is left unchanged.
    if (!next(title, c) || !c.colour.isValid()) return false;
    colour = c.colour;
    return true;
}

bool TestDialogs::printSetup(QPrinter& printer, const QString& title, int) {
    shown.append({"print", title, 0, title, {}});
    Print p;
    // When cancelled or unanswered, the printer is left as the caller configured it.
    if (!next(title, p) || p.pdf.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(p.pdf);
    return true;
}
