#include "core/Rights.h"

#include <optional>
#include <utility>

#include "core/LoggedRow.h"
#include "core/ModHeader.h"

namespace Rights {
namespace {

// The stored owner and public flag of a document; nullopt (logged under tag) when its row
// cannot be read.
std::optional<std::pair<QString, bool>> storedRights(const QString& serialNo, const QString& tag) {
    const auto row = LoggedRow("SELECT UserInsert, Allow2Public FROM TabMain WHERE SerialNo = ? ORDER BY rowid LIMIT 1",
                               {serialNo}, tag);
    if (!row) return std::nullopt;
    return std::make_pair(row->text("UserInsert"), row->value("Allow2Public").toInt() != 0);
}

}  // namespace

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

bool MayViewDocCUT(const QString& SerialNo, const QString& Tag) {
    const auto r = storedRights(SerialNo, Tag);
    return r && CanViewDocument(r->first, r->second);
}

bool MayChangeDocCUT(const QString& SerialNo, const QString& Tag) {
    const auto r = storedRights(SerialNo, Tag);
    // Without the public flag the view rule is the change rule: administrator or owner.
    return r && CanViewDocument(r->first, false);
}
}  // namespace Rights
