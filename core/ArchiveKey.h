#pragma once
// Every workstation of an archive seals with the archive's own key. The archive keeps the check
// value of its key (Cipher::KeyCheck, never the key), written by the first run or by the first
// workstation that uses a key on it; a workstation whose key file holds another key refuses to
// seal or open confidential media instead of sealing media no other workstation can open.
//
// An archive older than the check may hold media sealed under more than one key, and media the
// older program stored in the clear. No key is taken as its key until every sealed media tried
// (a sample of the sealed ones, spread over the table, drawn once per run) opens with it; until
// then each workstation seals and opens with its own key as long as that opens some of them.
#include <QString>
#include <functional>
#include <optional>

#include "core/ErrNo.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"

namespace ArchiveKey {

// The error number of a refusal: the key file is not the archive's ("Permission denied").
inline constexpr qint64 ErrWrongKey = ErrNo::PermissionDenied;

// The error number of a key file that cannot be read ("File not found").
inline constexpr qint64 ErrKeyUnreadable = ErrNo::FileNotFound;

// What the user is told: the key file by its path, and that it is not this archive's key.
QString WrongKeyText(const QString& keyFile);
// What the user is told of a key file that cannot be used: its path and the reason.
QString UnreadableKeyText(const QString& keyFile, const QString& reason);
// What the start tells of an archive whose sealed media do not all open with one key: of the
// `tried` sealed media, `opens` open with the key in keyFile.
QString MixedKeysText(const QString& keyFile, int opens, int tried);

// Before sealing or opening confidential media with the key file the settings name: nullopt
// when it is the archive's key, or when the archive has no check value and its sealed media
// tried are of several keys, some of them this one. A key file that cannot be read refuses,
// naming the file and the reason. An archive with no check value yet gets this key's when
// every sealed media tried opens with it (or none is sealed). A check that cannot run refuses
// (its error).
std::optional<Db::Error> Check();
// The same, handing over the key it read and checked: a save seals with these bytes, never with
// the key file read again (it may have been replaced since).
std::optional<Db::Error> Check(Cipher::Key& key);

// Notes the check value of the key in keyFile in the archive s reaches, when the archive has
// none and the key can be read (the first run, a workstation's start). Joins s's transaction
// when one is open. False on a database failure (s.error()). `told`, when given, receives what
// the start says when the archive's sealed media do not all open with the key (nothing is
// noted then); empty otherwise.
bool Note(Db::Session& s, const QString& keyFile, QString* told = nullptr);

// Forgets the archive's check value read before (the settings named another archive).
void Forget();

// Tests: fn runs after a check found no value noted and its sealed media agree, before its
// transaction notes one (another workstation then notes its own); and after every check that
// let a key seal, before the caller seals (the key file is then replaced). An empty fn removes it.
void SetBeforeNote(std::function<void()> fn);
void SetAfterCheck(std::function<void()> fn);

}  // namespace ArchiveKey
