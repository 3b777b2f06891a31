#pragma once
// Confidential media: sealed with libsodium's secretstream (XChaCha20-Poly1305) under the key in
// the key file the settings name, so the database only ever holds sealed bytes and the plain
// bytes appear only in files of the working folder (or where the user saves them).
//
// A sealed blob is "QVC1", the stream header, then the plain bytes in 64 KiB chunks, each with
// its own authentication tag; only the last chunk carries the final tag, so a blob cut short,
// even at a chunk boundary, is refused rather than opened as a shorter file.
#include <QByteArray>
#include <QString>
#include <optional>

namespace Cipher {
// Creates a new random key file at path, mode 0600. False when anything already exists at path
// (an existing key is never replaced: the media sealed under it would be lost) or it cannot be
// written. The file appears whole or not at all.
bool CreateKeyFile(const QString& path);

// The key file Encrypt and Decrypt use. The program hands it over from its settings at start-up;
// the platform layer reads no setting itself. Empty (nothing seals or opens) until then.
void SetKeyFile(const QString& path);
QString KeyFile();

// A check value of the key in keyFile: a keyed hash of a fixed text under the key. Equal keys
// give equal values and a value tells nothing of the key, so an archive may keep it to know
// whether a workstation holds its key. Empty when the key cannot be read (as Encrypt's).
std::optional<QByteArray> KeyCheck(const QString& keyFile);
// Why the key in keyFile cannot be used ("no key file is named", the file's own error, its
// wrong length); empty when it can.
QString KeyFileProblem(const QString& keyFile);

// plain sealed under the key in the key file; empty when the key file is missing, not
// exactly one key long, or unreadable.
std::optional<QByteArray> Encrypt(const QByteArray& plain);
// The plain bytes of a sealed blob; empty when the blob was altered, cut short or extended, or
// was sealed under another key, or the key cannot be read.
std::optional<QByteArray> Decrypt(const QByteArray& sealed);
// Whether sealed opens whole under the key in keyFile (nothing of it is kept).
bool Opens(const QByteArray& sealed, const QString& keyFile);
// Whether blob starts as a sealed blob does (says nothing about whether it opens).
bool IsSealed(const QByteArray& blob);

// The bytes of the regular file at path, sealed; empty when it cannot be read or is not a
// regular file.
std::optional<QByteArray> EncryptFile(const QString& path);
// Opens sealed into the file at path, mode 0600. The bytes go to a temporary file beside it
// that is renamed over path only once the whole blob has opened, so a damaged blob leaves no
// file and an existing path (file or link) is replaced, never written through.
bool DecryptToFile(const QByteArray& sealed, const QString& path);
}  // namespace Cipher
