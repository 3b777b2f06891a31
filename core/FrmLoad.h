#pragma once
// The please-wait window: one line of text, shown modally, gone after half a second.
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "platform/widgets/Forms.h"

class FrmLoad : public QvForm {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;
    QFrame* Shape1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    FrmLoad();
    void Timer1_Timer();
    void Timer2_Timer();

    // Shows the window modally and returns once it has closed itself. `work`, when given, runs
    // while the window shows, as soon as it has been painted (or after it closes, when it never
    // was), so slow work that follows a click is answered at once; the window then stays for
    // what is left of its half second. The work shows nothing itself. With waits turned off
    // (tests) it records the text, runs the work and closes at once.
    static void Display(const std::function<void()>& work = {});
    static inline QStringList shownTexts;   // what Display showed, for tests

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void RunWork();
    std::function<void()>* m_work = nullptr;   // Display's work while it waits to run
};
