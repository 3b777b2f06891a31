#pragma once
// Access rights as allow-lists: "1" is an administrator, "1" or "2" has moderator rights, any
// other level has end-user rights. Handlers test again before they act, whatever their menus show.
#include <QString>

namespace Rights {
bool IsAdmin();       // UserLevel "1"
bool IsModerator();   // UserLevel "1" or "2"
// A level a user may log in with.
bool IsKnownLevel(const QString& level);
// The level's name: "ADMINISTRATOR", "MODERATOR", "END USER"; "" for any other level.
QString LevelName(const QString& level);
// May the user view the shown document's media: administrator, owner, or a public document.
bool CanViewDocument(const QString& owner, bool isPublic);
// The same rules on document SerialNo from its stored row (owner and public flag), for the
// handlers that test them again before they act. A row that cannot be read grants nothing; its
// failure is logged under Tag. (Also reached as ModCUT::MayViewDocCUT / MayChangeDocCUT.)
bool MayViewDocCUT(const QString& SerialNo, const QString& Tag);     // administrator, owner or public
bool MayChangeDocCUT(const QString& SerialNo, const QString& Tag);   // administrator or owner
}
