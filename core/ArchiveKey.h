#pragma once
// Every workstation of an archive seals with the archive's own key. The archive keeps the check
// value of its key (Cipher::KeyCheck, never the key), written by the first run or by the first
// workstation that uses a key on it; a workstation whose key file holds another key refuses to
// seal or open confidential media instead of sealing media no other workstation can open.
#include <QString>
#include <optional>

#include "core/ErrNo.h"
#include "platform/Db.h"

namespace ArchiveKey {

// The error number of a refusal: the key file is not the archive's ("Permission denied").
inline constexpr qint64 ErrWrongKey = ErrNo::PermissionDenied;

// The error number of a key file that cannot be read ("File not found").
inline constexpr qint64 ErrKeyUnreadable = ErrNo::FileNotFound;

// What the user is told: the key file by its path, and that it is not this archive's key.
QString WrongKeyText(const QString& keyFile);
// What the user is told of a key file that cannot be used: its path and the reason.
QString UnreadableKeyText(const QString& keyFile, const QString& reason);

// Before sealing or opening confidential media with the key file the settings name: nullopt
// when it is the archive's key. A key file that cannot be read refuses, naming the file and
// the reason. An archive with no check value yet gets this key's, unless media
// already sealed there do not open with it. A check that cannot run refuses (its error).
std::optional<Db::Error> Check();

// Notes the check value of the key in keyFile in the archive s reaches, when the archive has
// none and the key can be read (the first run, a workstation's start). Joins s's transaction
// when one is open. False on a database failure (s.error()) or when the archive's sealed
// media do not open with the key (s.error() number 0).
bool Note(Db::Session& s, const QString& keyFile);

// Forgets the archive's check value read before (the settings named another archive).
void Forget();

}  // namespace ArchiveKey
