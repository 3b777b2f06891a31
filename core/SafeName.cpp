/*
 * Checks stored file names before they are joined to a folder: IsBareName answers yes or no, Fault
 * names the first rule a name breaks for the log and the user, and Shown makes such a name
 * printable there.
 */
#include "core/SafeName.h"

#include <QFile>

namespace SafeName {

bool IsBareName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString Fault(const QString& name) {
    QString reason;
    // The tests run from the most specific to the least, so only "." or ".." can still fail the
    // IsBareName test; "a/b" stops at the folder-path reason.
    if (name.isEmpty())
        reason = QStringLiteral("No Name Stored");
    else if (name.contains(QChar(0)))
        reason = QStringLiteral("NUL Character In The Name");
    else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        reason = QStringLiteral("Folder Path In The Name");
    else if (!IsBareName(name))
        reason = QStringLiteral("The Name Of A Folder");
    else if (QFile::encodeName(name).size() > MostNameBytes)
        reason = QStringLiteral("Name Longer Than %1 Bytes").arg(MostNameBytes);
    else
        return QString();
    return QStringLiteral("Bad File Name (%1): %2").arg(reason, Shown(name));
}

QString Shown(QString text) { return text.replace(QChar(0), QLatin1String("\\0")); }

}  // namespace SafeName
