#include "platform/widgets/VScrollBar.h"

#include <QScrollBar>
#include <algorithm>

QvVScrollBar::QvVScrollBar(QWidget* parent) : QWidget(parent), m_bar(new QScrollBar(Qt::Vertical, this)) {
    m_bar->setObjectName(QStringLiteral("bar"));
    // Without tracking the value changes once, when the thumb is let go; while it moves the bar
    // reports Scroll instead.
    m_bar->setTracking(false);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(1);
    applyRange();
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_quiet || v == m_value) return;
        m_value = v;
        emit Change();
    });
    connect(m_bar, &QScrollBar::sliderMoved, this, [this](int) { emit Scroll(); });
}

void QvVScrollBar::resizeEvent(QResizeEvent*) { m_bar->setGeometry(rect()); }

int QvVScrollBar::Value() const { return m_bar->isSliderDown() ? m_bar->sliderPosition() : m_value; }

int QvVScrollBar::clamp(int value) const { return std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max)); }

void QvVScrollBar::applyRange() {
    const bool was = m_quiet;
    m_quiet = true;
    m_bar->setRange(std::min(m_min, m_max), std::max(m_min, m_max));
    // A Qt scroll bar inverts its keys so that Down moves towards the bottom; a bar counting
    // downwards turns both round.
    m_bar->setInvertedAppearance(m_max < m_min);
    m_bar->setInvertedControls(!(m_max < m_min));
    m_bar->setValue(m_value);
    m_quiet = was;
}

void QvVScrollBar::moveTo(int value) {
    if (value == m_value) return;
    m_value = value;
    applyRange();
    emit Change();
}

void QvVScrollBar::setValue(int value) { moveTo(clamp(value)); }

void QvVScrollBar::setMin(int value) {
    m_min = value;
    applyRange();
    moveTo(clamp(m_value));
}

void QvVScrollBar::setMax(int value) {
    m_max = value;
    applyRange();
    moveTo(clamp(m_value));
}

int QvVScrollBar::SmallChange() const { return m_bar->singleStep(); }
void QvVScrollBar::setSmallChange(int step) { m_bar->setSingleStep(step); }
int QvVScrollBar::LargeChange() const { return m_bar->pageStep(); }
void QvVScrollBar::setLargeChange(int step) { m_bar->setPageStep(step); }
