#include "core/Rights.h"

#include <optional>
#include <utility>

#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "platform/Db.h"

namespace Rights {
namespace {

// The stored owner and public flag of a document; nullopt (logged under tag) when its row
// cannot be read.
std::optional<std::pair<QString, bool>> storedRights(const QString& serialNo, const QString& tag) {
    std::optional<Db::Error> failure;
    std::optional<std::pair<QString, bool>> out;
    {
        Db::Session s;
        const auto rows = s.query("SELECT UserInsert, Allow2Public FROM TabMain WHERE SerialNo = ? "
                                  "ORDER BY rowid LIMIT 1",
                                  {serialNo});
        if (!rows)
            failure = s.error();
        else if (rows->empty())
            failure = NoCurrentRow::Error();
        else
            out = std::make_pair(rows->front().text("UserInsert"), rows->front().value("Allow2Public").toInt() != 0);
    }
    if (failure) ModErrLog::CheckDatabase(failure->number, failure->text, tag);
    return out;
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
