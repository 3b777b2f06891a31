#pragma once
// A progress bar set from a loop on the window's thread. QProgressBar::setValue paints the bar at
// once, before it returns, so a loop that sets it for every row paints it for every row: here the
// bar takes a value at most once every IntervalMs, and always the loop's last one.
#include <QElapsedTimer>
#include <QProgressBar>

class QvProgressPace {
public:
    static constexpr int IntervalMs = 30;
    explicit QvProgressPace(QProgressBar* bar) : m_bar(bar) { m_since.start(); }
    // value is the loop's progress now; last when the loop ends with it.
    void set(int value, bool last) {
        if (!last && !m_since.hasExpired(IntervalMs)) return;
        m_bar->setValue(value);
        m_since.restart();
    }

private:
    QProgressBar* m_bar;
    QElapsedTimer m_since;
};
