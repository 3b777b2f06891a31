#pragma once
// The please-wait window: one line of text, shown modally, gone after half a second.
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include "platform/Forms.h"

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

    // Shows the window modally and returns once it has closed itself. With waits turned off
    // (tests) it records the text and closes at once.
    static void Display();
    static inline QStringList shownTexts;   // what Display showed, for tests
};
