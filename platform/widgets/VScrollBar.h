#pragma once
// The vertical scroll bar with whole-number Value, Min and Max. Change runs whenever the value
// changes, by the user or by code (inside the write, before it returns); Scroll runs while the
// user drags the thumb, and Value then reads where the thumb is. Max may lie below Min: the bar
// then counts from Min at the top down to Max at the bottom.
#include <QWidget>

class QScrollBar;

class QvVScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit QvVScrollBar(QWidget* parent = nullptr);

    int Value() const;
    // A value outside Min..Max is taken as the nearer end.
    void setValue(int value);
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    // A range that no longer holds the value moves it to the nearer end, which runs Change.
    void setMin(int value);
    void setMax(int value);
    int SmallChange() const;
    void setSmallChange(int step);
    int LargeChange() const;
    void setLargeChange(int step);
    bool Enabled() const { return isEnabled(); }

    QScrollBar* widget() const { return m_bar; }

signals:
    void Change();
    void Scroll();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int clamp(int value) const;
    void applyRange();
    void moveTo(int value);

    QScrollBar* m_bar;
    int m_min = 0;
    int m_max = 32767;
    int m_value = 0;
    bool m_quiet = false;
};
