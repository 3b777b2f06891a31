/*
 * Supplies texts that Qt could parse as markup, and works out what a label or tool tip actually
 * displays. Of and OfTip apply Qt's rich-text guess, then run rich text through a throwaway
 * QTextDocument to get the text a reader sees. ToolTip looks for Qt's tip label among the
 * top-level widgets. LabelsNotPlain scans every live widget.
 */
#include "ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QTextDocument>

#include "HostileFiles.h"

namespace ShownText {

QList<std::pair<QString, QString>> Hostile() {
    // The fixture's whole content is base64-encoded into the data URL, so every byte of the icon
    // reaches the markup parser.
    const QByteArray icon = HostileFiles::FixtureBytes(QStringLiteral("ico-png-text-length-2GB.ico"));
    return {
        {QStringLiteral("picture as data URL"),
         QStringLiteral("<img src=\"data:image/x-icon;base64,") + QString::fromLatin1(icon.toBase64()) + QStringLiteral("\">")},
        {QStringLiteral("picture of a device"), QStringLiteral("<IMG SRC=\"&#47;dev&#47;zero\">")},
        {QStringLiteral("tag"), QStringLiteral("<b>bold</b>")},
        {QStringLiteral("entity"), QStringLiteral("&amp;")},
        {QStringLiteral("brackets"), QStringLiteral("a < b > c")},
    };
}

namespace {
// Parses html the way a rich-text label would and returns its plain reading; for example
// "<b>bold</b>" gives "bold" and "&amp;" gives "&".
QString reading(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}
}  // namespace

QString Of(const QLabel* label) {
    // An AutoText label follows Qt's own guess, so "a < b > c" comes back unchanged unless
    // mightBeRichText takes it for markup.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? reading(label->text()) : label->text();
}

QLabel* ToolTip() {
    // A tip label that exists but is hidden does not count, so nullptr means no tip is on screen
    // now.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) return qobject_cast<QLabel*>(w);
    return nullptr;
}

QString OfTip(const QString& tip) { return Qt::mightBeRichText(tip) ? reading(tip) : tip; }

QStringList LabelsNotPlain() {
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        const auto* l = qobject_cast<const QLabel*>(w);
        if (!l || l->objectName() == QLatin1String("qtooltip_label")) continue;
        // Empty labels and labels set to plain text are skipped; AutoText and RichText labels with
        // text are reported.
        if (l->text().isEmpty() || l->textFormat() == Qt::PlainText) continue;
        out << QStringLiteral("%1 (%2): %3").arg(l->objectName(), l->window()->objectName(), l->text().left(60));
    }
    return out;
}

}  // namespace ShownText
