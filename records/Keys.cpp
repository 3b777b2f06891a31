/*
 * Builds category, document and media keys from position numbers, and builds stored names from the
 * clock. Each function that uses the clock reads Clock::Now() once and formats every part from
 * that one reading. Out-of-range category requests give an empty string.
 */
#include "records/Keys.h"

#include <QFileInfo>
#include <QLocale>

#include "core/ModGUID.h"
#include "platform/system/Clock.h"

namespace Keys {

namespace {
// One reading of the clock per key, so its parts never straddle a second.
QString stamp(const QDateTime& t, const char* format) { return QLocale::c().toString(t, QLatin1String(format)); }
}  // namespace

QString CategoryKey(const QString& parentKey, int number) {
    if (number < 1 || number > MaxChildCategories)
        return QString();
    // Under the root the prefix is "C", otherwise it is the parent's key; for example, number 7
    // under "C03" pads to "C0307".
    const QString key = (parentKey == RootKey ? QStringLiteral("C") : parentKey) +
                        QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    // Each level adds two characters, so a deep enough subtree gives an empty key instead of an
    // overlong one.
    return key.size() > MaxCategoryKeyLength ? QString() : key;
}

QString TvIdx(int position) { return QStringLiteral("%1").arg(position, 8, 10, QLatin1Char('0')); }
QString DocNodeKey(const QString& categoryKey, int position) { return categoryKey + TvIdx(position); }
QString tIndex(int position) { return QString::number(position); }

QString AutoSerialNo() {
    const QDateTime t = Clock::Now();
    // Both stamps come from the same t, so the repeated seconds always match.
    return QStringLiteral("R") + stamp(t, "ddMMyyHHmmss") + stamp(t, "ss");
}

QString SysId(const QString& userName) {
    return userName.left(2).toUpper() + stamp(Clock::Now(), "dd-MM-yyHH-mm-ss");
}

QString SourceId(const QString& typeName) { return typeName.left(1) + QStringLiteral("_") + stamp(Clock::Now(), "HH-mm-ss"); }

QString MediaStoreName(const QString& pickedFile) {
    const QString name = QFileInfo(pickedFile).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts, so "a.b.jpg" keeps ".jpg" and a name with no dot gets no
    // extension.
    return stamp(Clock::Now(), "ddMMyyHHmmss") + (dot >= 0 ? name.mid(dot) : QString());
}

QString ExtractedTempName() { return ModGUID::NewGUIDString() + QStringLiteral(".tmp"); }

}  // namespace Keys
