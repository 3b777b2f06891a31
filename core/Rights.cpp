#include "core/Rights.h"

#include "core/ModHeader.h"

namespace Rights {
bool IsAdmin() { return ModHeader::UserLevel == QLatin1String("1"); }
bool IsModerator() { return IsAdmin() || ModHeader::UserLevel == QLatin1String("2"); }
bool IsKnownLevel(const QString& level) { return !LevelName(level).isEmpty(); }
QString LevelName(const QString& level) {
    if (level == QLatin1String("1")) return QStringLiteral("ADMINISTRATOR");
    if (level == QLatin1String("2")) return QStringLiteral("MODERATOR");
    if (level == QLatin1String("3")) return QStringLiteral("END USER");
    return QString();
}
bool CanViewDocument(const QString& owner, bool isPublic) {
    return IsAdmin() || isPublic || (!ModHeader::UserSysId.isEmpty() && owner == ModHeader::UserSysId);
}
}  // namespace Rights
