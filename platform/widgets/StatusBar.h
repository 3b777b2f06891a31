#pragma once
// The status bar: panels by index (1-based), each with its text and width in twips. A time
// panel keeps the current time itself.
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <vector>

class QHBoxLayout;

class QvPanel : public QLabel {
    Q_OBJECT
public:
    enum Style { TextPanel, TimePanel };
    explicit QvPanel(Style style, QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void setText(const QString& text) { QLabel::setText(text); }
    int Width() const { return m_widthTwips; }
    void setWidth(int twips);
    Style PanelStyle() const { return m_style; }

private:
    Style m_style;
    int m_widthTwips = 0;
};

class QvStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit QvStatusBar(QWidget* parent = nullptr);

    // Appends a panel and returns its index.
    int AddPanel(int widthTwips, QvPanel::Style style = QvPanel::TextPanel);
    int PanelCount() const { return int(m_panels.size()); }
    // Panel i (1-based). An index outside the bar is a fault of the calling window: it gets a
    // panel that is not shown, so the fault cannot crash the program.
    QvPanel& Panels(int i);
    // Writes the current time (Clock::Now) into the time panels; the bar does it every second.
    void UpdateTime();

private:
    QHBoxLayout* m_layout;
    std::vector<QvPanel*> m_panels;
    QvPanel* m_nowhere;
    QTimer m_clock;
};
