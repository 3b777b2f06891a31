/*
 * Builds a status bar of framed plain-text panels, laid out left to right ahead of a trailing
 * stretch and addressed by 1-based index. One shared one-second timer drives the time panels: it
 * starts whenever a time panel is added, and each tick writes the same HH:mm text into every time
 * panel.
 */
#include "platform/widgets/StatusBar.h"

#include <QHBoxLayout>
#include <QLocale>

#include "platform/system/Clock.h"
#include "platform/system/Twips.h"

QvPanel::QvPanel(Style style, QWidget* parent) : QLabel(parent), m_style(style) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(3);
    setTextFormat(Qt::PlainText);   // panels show user names and counts as written (PlainText.h)
}

void QvPanel::setWidth(int twips) {
    m_widthTwips = twips;
    setFixedWidth(Twips::toPixels(twips));
}

QvStatusBar::QvStatusBar(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_nowhere(new QvPanel(QvPanel::TextPanel, this)) {
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    m_nowhere->hide();
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &QvStatusBar::UpdateTime);
}

int QvStatusBar::AddPanel(int widthTwips, QvPanel::Style style) {
    auto* panel = new QvPanel(style, this);
    panel->setWidth(widthTwips);
    // The stretch is always the layout's last entry, so inserting at count() - 1 puts each new
    // panel after the previous ones and keeps the panels packed to the left.
    m_layout->insertWidget(m_layout->count() - 1, panel);
    m_panels.push_back(panel);
    if (style == QvPanel::TimePanel) {
        UpdateTime();
        m_clock.start();
    }
    return int(m_panels.size());
}

QvPanel& QvStatusBar::Panels(int i) {
    if (i < 1 || i > PanelCount()) {
        qWarning("status bar %s: no panel %d", qPrintable(objectName()), i);
        // The spare panel is hidden, so a faulty caller's writes show nowhere.
        return *m_nowhere;
    }
    return *m_panels[size_t(i - 1)];
}

void QvStatusBar::UpdateTime() {
    const QString now = QLocale::c().toString(Clock::Now().time(), QStringLiteral("HH:mm"));
    for (QvPanel* p : m_panels)
        if (p->PanelStyle() == QvPanel::TimePanel) p->setText(now);
}
