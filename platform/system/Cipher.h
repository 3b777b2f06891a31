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
#include <array>
#include <optional>

namespace Cipher {
// A key read once from its file. What is checked and what seals must be the same bytes: a key
// file read again for each seal could have been replaced since the check. Its bytes are wiped
// when it goes.
class Key {
public:
    static constexpr qsizetype Length = 32;
    Key() = default;
    Key(const Key& other) = default;
    Key& operator=(const Key& other) = default;
    ~Key();
    // Reads the key in file: false (and no key held) when it cannot be read or is not exactly
    // one key long.
    bool read(const QString& file);
    bool held() const { return isHeld; }
    const unsigned char* bytes() const { return raw.data(); }

private:
    std::array<unsigned char, Length> raw{};
    bool isHeld = false;
};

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
std::optional<QByteArray> KeyCheck(const Key& key);
// Why the key in keyFile cannot be used ("no key file is named", the file's own error, its
// wrong length); empty when it can.
QString KeyFileProblem(const QString& keyFile);

// plain sealed under key; empty when no key is held. The form without a key reads the key file
// (empty when it is missing, not exactly one key long, or unreadable): for tools and tests, as
// a save seals with the key it checked.
std::optional<QByteArray> Encrypt(const QByteArray& plain, const Key& key);
std::optional<QByteArray> Encrypt(const QByteArray& plain);
// The plain bytes of a sealed blob; empty when the blob was altered, cut short or extended, or
// was sealed under another key, or the key cannot be read.
std::optional<QByteArray> Decrypt(const QByteArray& sealed);
// Whether sealed opens whole under the key in keyFile (nothing of it is kept).
bool Opens(const QByteArray& sealed, const QString& keyFile);
// Whether blob starts as a sealed blob does (says nothing about whether it opens).
bool IsSealed(const QByteArray& blob);
// The bytes every sealed blob starts with, for a statement that picks sealed rows by their start.
QByteArray SealedStart();
// How many bytes of the start of a sealed blob tell the key it was sealed under: its header and
// first chunk.
qsizetype KeyProbeLength();
// Whether a sealed blob, or at least its first KeyProbeLength() bytes, was sealed under key: its
// first chunk opens. A blob damaged further on still tells its key.
bool SealedUnder(const QByteArray& start, const Key& key);

// The bytes of the regular file at path, sealed under key; empty when it cannot be read or is
// not a regular file, or no key is held.
std::optional<QByteArray> EncryptFile(const QString& path, const Key& key);
// Opens sealed into the file at path, mode 0600. The bytes go to a temporary file beside it
// that is renamed over path only once the whole blob has opened, so a damaged blob leaves no
// file and an existing path (file or link) is replaced, never written through.
bool DecryptToFile(const QByteArray& sealed, const QString& path);
}  // namespace Cipher
