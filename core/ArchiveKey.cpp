#include "core/ArchiveKey.h"

#include "platform/Cipher.h"

namespace ArchiveKey {
namespace {

const QString Name = QStringLiteral("KeyCheck");

// Media already sealed that are tried before a key's check value is noted in an archive that
// has none (an archive older than the check): the smallest few, so the look costs little.
constexpr int SealedTried = 8;

// The archive's check value as last read, and the archive it came from. Once noted it is never
// changed, so it is read once per archive.
QString known;
QString knownFor;

QString hexOf(const QByteArray& check) { return QString::fromLatin1(check.toHex()); }

// The archive's check value; "" when it has none, nullopt on failure.
std::optional<QString> stored(Db::Session& s) {
    const auto v = s.scalar(QStringLiteral("SELECT Value FROM TabSetting WHERE Name = ? ORDER BY rowid LIMIT 1"), {Name});
    if (!v) return std::nullopt;
    return v->isValid() ? v->toString() : QString();
}

// Whether the media already sealed in the archive open with the key in keyFile: true when one
// of the smallest does, or none is sealed. A workstation with another key must not make its
// key the archive's.
std::optional<bool> opensSealedMedia(Db::Session& s, const QString& keyFile) {
    const auto rows = s.query(QStringLiteral("SELECT FileName FROM TabSerialNo WHERE Folder = 0 AND FileName IS NOT NULL "
                                             "ORDER BY length(FileName), rowid LIMIT ?"),
                              {SealedTried});
    if (!rows) return std::nullopt;
    bool anySealed = false;
    for (const Db::Row& r : *rows) {
        const QByteArray bytes = r.value(0).toByteArray();
        if (!Cipher::IsSealed(bytes)) continue;   // stored by an older program in the clear
        anySealed = true;
        if (Cipher::Opens(bytes, keyFile)) return true;
    }
    return !anySealed;
}

// The archive's check value, noting `mine` first when it has none and its sealed media open
// with the key; "" when it still has none. nullopt on failure (s.error()).
std::optional<QString> settle(Db::Session& s, const QString& keyFile, const QString& mine) {
    auto there = stored(s);
    if (!there || !there->isEmpty()) return there;
    const auto opens = opensSealedMedia(s, keyFile);
    if (!opens) return std::nullopt;
    if (!*opens) return QString();
    // Inside a write transaction: two workstations noting at once note one value, and the
    // second reads the first's.
    const bool ok = s.transaction([&] {
        there = stored(s);
        if (!there) return false;
        if (there->isEmpty() && s.exec(QStringLiteral("INSERT INTO TabSetting (Name, Value) VALUES (?, ?)"), {Name, mine}))
            *there = mine;
        return !there->isEmpty();
    });
    if (!ok) return std::nullopt;
    return there;
}

}  // namespace

QString WrongKeyText(const QString& keyFile) {
    return QStringLiteral("The key file %1 is not this archive's key: confidential media cannot be sealed or opened "
                          "with it. Use the key file of the archive's other workstations.")
        .arg(keyFile);
}

QString UnreadableKeyText(const QString& keyFile, const QString& reason) {
    return QStringLiteral("The key file %1 cannot be used (%2): confidential media cannot be sealed or opened.")
        .arg(keyFile, reason);
}

std::optional<Db::Error> Check() {
    const QString keyFile = Cipher::KeyFile();
    const auto check = Cipher::KeyCheck(keyFile);
    if (!check) {
        const QString why = Cipher::KeyFileProblem(keyFile);
        return Db::Error{ErrKeyUnreadable, UnreadableKeyText(keyFile, why.isEmpty() ? QStringLiteral("unreadable") : why)};
    }
    const QString mine = hexOf(*check);
    const QString archive = Db::CurrentTarget().describe();
    if (known.isEmpty() || knownFor != archive) {
        Db::Session s;
        const auto there = s.ok() ? settle(s, keyFile, mine) : std::nullopt;
        if (!there) return s.error();
        known = *there;
        knownFor = archive;
    }
    if (known == mine) return std::nullopt;
    // None noted (its sealed media did not open with this key): the archive is asked again next
    // time, as the workstation with the right key may have noted it meanwhile.
    if (known.isEmpty()) Forget();
    return Db::Error{ErrWrongKey, WrongKeyText(keyFile)};
}

bool Note(Db::Session& s, const QString& keyFile) {
    const auto check = Cipher::KeyCheck(keyFile);
    return !check || settle(s, keyFile, hexOf(*check)).has_value();
}

void Forget() {
    known.clear();
    knownFor.clear();
}

}  // namespace ArchiveKey
