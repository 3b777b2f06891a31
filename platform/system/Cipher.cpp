#include "platform/system/Cipher.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <functional>

namespace Cipher {
namespace {

constexpr char Magic[] = "QVC1";
constexpr qsizetype MagicLen = sizeof(Magic) - 1;
constexpr qsizetype HeaderLen = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype TagLen = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr qsizetype KeyLen = crypto_secretstream_xchacha20poly1305_KEYBYTES;
// Every chunk but the last holds exactly this many plain bytes, which is how the reader finds
// the chunk boundaries; changing it needs a new magic.
constexpr qsizetype ChunkLen = 64 * 1024;

QString keyFile;   // handed over at start-up

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

static_assert(Key::Length == KeyLen);

// Stream state is wiped as soon as it goes out of scope.
struct State {
    crypto_secretstream_xchacha20poly1305_state st;
    ~State() { sodium_memzero(&st, sizeof st); }
};

// The key in file (the one the settings name, unless told).
std::optional<Key> loadKey(const QString& file = keyFile) {
    Key key;
    if (!key.read(file)) return std::nullopt;
    return key;
}

// The next chunk of plain bytes: exactly ChunkLen of them unless the input ends, an empty one
// at the end, nothing when the input cannot be read.
using Source = std::function<std::optional<QByteArray>()>;
// Takes the plain bytes of one chunk; false stops the opening.
using Sink = std::function<bool(const char* data, qsizetype len)>;

std::optional<QByteArray> seal(const Key& key, qsizetype plainSize, const Source& next) {
    if (!ready() || !key.held()) return std::nullopt;
    QByteArray out;
    out.reserve(MagicLen + HeaderLen + plainSize + (plainSize / ChunkLen + 1) * TagLen);
    out.append(Magic, MagicLen);
    out.resize(MagicLen + HeaderLen);
    State s;
    if (crypto_secretstream_xchacha20poly1305_init_push(
            &s.st, reinterpret_cast<unsigned char*>(out.data() + MagicLen), key.bytes()) != 0)
        return std::nullopt;

    // One chunk is read ahead, so the last one is known when it is sealed and gets the final
    // tag; an empty input is one empty final chunk.
    std::optional<QByteArray> cur = next();
    while (cur) {
        std::optional<QByteArray> following = cur->isEmpty() ? QByteArray() : next();
        if (!following) return std::nullopt;
        const bool last = following->isEmpty();
        const qsizetype at = out.size();
        out.resize(at + cur->size() + TagLen);
        if (crypto_secretstream_xchacha20poly1305_push(
                &s.st, reinterpret_cast<unsigned char*>(out.data() + at), nullptr,
                reinterpret_cast<const unsigned char*>(cur->constData()), static_cast<unsigned long long>(cur->size()),
                nullptr, 0,
                last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) !=
            0)
            return std::nullopt;
        if (last) return out;
        cur = std::move(following);
    }
    return std::nullopt;
}

// Hands the plain bytes of sealed to sink chunk by chunk. The caller must discard what it got
// unless this returns true: a fault may show only at a later chunk. With `firstOnly`, the first
// chunk opening is enough (sealed may be only the start of a blob).
bool openUnder(const QByteArray& sealed, const Sink& sink, const Key& key, bool firstOnly = false) {
    if (!IsSealed(sealed) || sealed.size() < MagicLen + HeaderLen || !ready() || !key.held()) return false;
    State s;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &s.st, reinterpret_cast<const unsigned char*>(sealed.constData() + MagicLen), key.bytes()) != 0)
        return false;
    QByteArray plain(ChunkLen, Qt::Uninitialized);
    qsizetype pos = MagicLen + HeaderLen;
    bool ok = false;
    // Ending without a final chunk (no chunk at all, or the blob cut at a chunk boundary) leaves ok false.
    while (pos < sealed.size()) {
        const qsizetype len = std::min(sealed.size() - pos, ChunkLen + TagLen);
        unsigned long long plainLen = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&s.st, reinterpret_cast<unsigned char*>(plain.data()), &plainLen,
                                                       &tag, reinterpret_cast<const unsigned char*>(sealed.constData() + pos),
                                                       static_cast<unsigned long long>(len), nullptr, 0) != 0)
            break;
        pos += len;
        if (!sink(plain.constData(), static_cast<qsizetype>(plainLen))) break;
        if (firstOnly) {
            ok = true;
            break;
        }
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            ok = pos == sealed.size();   // bytes after the final chunk were added by someone else
            break;
        }
        if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) break;   // never written by seal
    }
    sodium_memzero(plain.data(), size_t(plain.size()));
    return ok;
}

bool open(const QByteArray& sealed, const Sink& sink, const QString& file = keyFile) {
    const auto key = loadKey(file);
    return key && openUnder(sealed, sink, *key);
}

bool syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Key::~Key() { sodium_memzero(raw.data(), raw.size()); }

bool Key::read(const QString& file) {
    // Unbuffered, so no copy of the key stays in Qt's buffers; a file that is not exactly one
    // key long is refused rather than cut or padded into one.
    isHeld = false;
    if (!ready() || file.isEmpty()) return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    char extra;
    isHeld = f.read(reinterpret_cast<char*>(raw.data()), KeyLen) == KeyLen && f.read(&extra, 1) == 0;
    if (!isHeld) sodium_memzero(raw.data(), raw.size());
    return isHeld;
}

void SetKeyFile(const QString& path) { keyFile = path; }
QString KeyFile() { return keyFile; }

bool CreateKeyFile(const QString& path) {
    if (!ready() || path.isEmpty()) return false;
    struct Fresh {
        unsigned char bytes[KeyLen];
        ~Fresh() { sodium_memzero(bytes, sizeof bytes); }
    } key;
    crypto_secretstream_xchacha20poly1305_keygen(key.bytes);
    // Written whole under a temporary name, then linked to its name: link() refuses an existing
    // name (even a dangling link) atomically, and no one ever sees a short key file.
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open()) return false;
    const int fd = tmp.handle();
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::write(fd, key.bytes, KeyLen) != KeyLen || ::fsync(fd) != 0)
        return false;
    if (::link(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) return false;
    // The key is the only way back to the sealed media: make the new name survive a crash too.
    syncFolderOf(path);
    return true;
}

QString KeyFileProblem(const QString& file) {
    if (!ready()) return QStringLiteral("the cipher library cannot start");
    if (file.isEmpty()) return QStringLiteral("no key file is named in the settings");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return f.errorString();
    if (f.size() != KeyLen) return QStringLiteral("it holds %1 bytes, not one key of %2").arg(f.size()).arg(KeyLen);
    return QString();
}

std::optional<QByteArray> KeyCheck(const Key& key) {
    // The text only makes the value this check's own: no other use of the key hashes it.
    static constexpr char Context[] = "Quorvane archive key check 1";
    if (!ready() || !key.held()) return std::nullopt;
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    if (crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                           reinterpret_cast<const unsigned char*>(Context), sizeof(Context) - 1, key.bytes(),
                           size_t(KeyLen)) != 0)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> KeyCheck(const QString& file) {
    const auto key = loadKey(file);
    return key ? KeyCheck(*key) : std::nullopt;
}

bool Opens(const QByteArray& sealed, const QString& file) {
    return open(sealed, [](const char*, qsizetype) { return true; }, file);
}

bool IsSealed(const QByteArray& blob) { return blob.startsWith(QByteArrayView(Magic, MagicLen)); }

QByteArray SealedStart() { return QByteArray(Magic, MagicLen); }

qsizetype KeyProbeLength() { return MagicLen + HeaderLen + ChunkLen + TagLen; }

bool SealedUnder(const QByteArray& start, const Key& key) {
    return openUnder(start, [](const char*, qsizetype) { return true; }, key, true);
}

std::optional<QByteArray> Encrypt(const QByteArray& plain, const Key& key) {
    qsizetype pos = 0;
    return seal(key, plain.size(), [&]() -> std::optional<QByteArray> {
        const QByteArray chunk = plain.mid(pos, ChunkLen);
        pos += chunk.size();
        return chunk;
    });
}

std::optional<QByteArray> Encrypt(const QByteArray& plain) {
    const auto key = loadKey();
    return key ? Encrypt(plain, *key) : std::nullopt;
}

std::optional<QByteArray> Decrypt(const QByteArray& sealed) {
    QByteArray out;
    out.reserve(std::max<qsizetype>(0, sealed.size() - MagicLen - HeaderLen));
    const bool ok = open(sealed, [&](const char* data, qsizetype len) {
        out.append(data, len);
        return true;
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<QByteArray> EncryptFile(const QString& path, const Key& key) {
    QFile f(path);
    // A device or a pipe could feed bytes without end.
    if (!key.held() || !f.open(QIODevice::ReadOnly) || f.isSequential()) return std::nullopt;
    return seal(key, f.size(), [&]() -> std::optional<QByteArray> {
        QByteArray chunk(ChunkLen, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < ChunkLen) {
            const qint64 n = f.read(chunk.data() + got, ChunkLen - got);
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            got += n;
        }
        chunk.truncate(got);
        return chunk;
    });
}

bool DecryptToFile(const QByteArray& sealed, const QString& path) {
    if (path.isEmpty()) return false;
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open() || ::fchmod(tmp.handle(), S_IRUSR | S_IWUSR) != 0) return false;
    const bool ok = open(sealed, [&](const char* data, qsizetype len) { return tmp.write(data, len) == len; });
    if (!ok || !tmp.flush()) return false;   // the temporary file goes with tmp
    tmp.close();
    // rename() replaces whatever is at path, a link included, without following it.
    if (::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) return false;
    tmp.setAutoRemove(false);
    return true;
}

}  // namespace Cipher
