#include "platform/widgets/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace QvText {

QLabel* Plain(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* Label(const QString& text, QWidget* parent) {
    // Plain before the text goes in: a label never holds a stored text as rich text, not even
    // for a moment.
    auto* l = Plain(new QLabel(parent));
    l->setText(text);
    return l;
}

void Set(QLabel* label, const QString& text) {
    Plain(label)->setText(text);
}

QString Rich(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString Tip(const QString& text) { return Qt::mightBeRichText(text) ? Rich(text) : text; }

void SetToolTip(QWidget* w, const QString& text) { w->setToolTip(Tip(text)); }

}  // namespace QvText
