/*
 * Reads and writes thumbnails in two caches: the program's own binary entries under OwnCacheRoot,
 * and PNG files in CacheFolder named by CacheName. An own entry is a 76-byte header (magic, a
 * SHA-256 key, eight little-endian fields, the packed length) followed by zlib-compressed ARGB32
 * rows. The key covers the file's URI, the asked size, its stat stamp and the maker, and ReadOwn
 * recomputes it from the current stamp, so any change to device, inode, size or times makes an old
 * entry miss. Both writers fill a temporary file in the target folder and rename it over the
 * entry, so a reader finds either the whole old entry or the whole new one.
 */
#include "platform/picture/ThumbCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "picturewire/PictureProtocol.h"

namespace Thumbnails {

namespace {

// Makes folder and those of its parents that are missing, each open to its owner only.
bool makeFolder(const QString& folder) {
    // Climbs from folder to its first existing ancestor, collecting the missing folders outermost
    // first so that each mkdir finds its parent; reaching the filesystem root without finding one
    // fails.
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f);) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        if (up == f) return false;
        f = up;
    }
    // A mkdir that fails because the folder appeared meanwhile still counts when the folder now
    // exists as a directory.
    for (const QString& f : missing)
        if (!QDir().mkdir(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(f).isDir())
            return false;
    return QFileInfo(folder).isDir();
}

// The program's own folders are its user's alone: one found open to others (made by an older
// tool, or by hand) is closed again, and one of another owner, or a link, is not used.
bool ownFolder(const QString& folder) {
    if (!makeFolder(folder)) return false;
    // lstat checks folder and each parent up to OwnCacheRoot, so a link anywhere in that chain
    // fails S_ISDIR; a folder outside the root climbs to the filesystem root and is refused.
    for (QString f = QDir::cleanPath(folder);; f = QFileInfo(f).path()) {
        struct stat st{};
        if (::lstat(QFile::encodeName(f).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return false;
        // Any group or other permission bit is cleared with chmod 0700, and a failed chmod refuses
        // the folder.
        if ((st.st_mode & 077) != 0 && ::chmod(QFile::encodeName(f).constData(), 0700) != 0) return false;
        if (f == QDir::cleanPath(OwnCacheRoot())) return true;
        if (QFileInfo(f).path() == f) return false;
    }
}

constexpr char Magic[8] = {'Q', 'V', 'T', 'H', 'U', 'M', 'B', '1'};
constexpr int KeyBytes = 32;
constexpr int Fields = 8;   // side, width, height, box width and height, enlarge, target width and height
// 8 magic + 32 key + 8 × 4 fields + 4 packed length = 76 bytes.
constexpr qint64 HeaderBytes = sizeof Magic + KeyBytes + Fields * 4 + 4;

// What ties an entry to its picture and its maker: a digest, so that a key of any length is checked
// by comparing a few bytes read from the front of the file.
QByteArray keyOf(const QString& file, int size, const Stamp& s, const QByteArray& maker) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Numbers go in as 8 little-endian bytes, and each string is preceded by its length, so a URI
    // and a maker cannot run together into the same bytes as a different pair.
    const auto add = [&h](qint64 v) {
        const qint64 le = qToLittleEndian(v);
        h.addData(QByteArrayView(reinterpret_cast<const char*>(&le), sizeof le));
    };
    h.addData(QByteArrayView(Magic, sizeof Magic));
    const QByteArray uri = UriOf(file).toUtf8();
    add(uri.size());
    h.addData(uri);
    for (qint64 v : {qint64(size), qint64(s.device), qint64(s.inode), s.size, s.modifiedNs, s.changedNs}) add(v);
    add(maker.size());
    h.addData(maker);
    return h.result();
}

// Field k, for k from 0 to 7, is the four bytes after magic, key and k earlier fields, in the
// order given for Fields.
qint32 field(const char* at, int k) { return qFromLittleEndian<qint32>(at + sizeof Magic + KeyBytes + 4 * k); }

bool fitsIn(const QSize& s, const QSize& box) {
    return s.width() >= 1 && s.height() >= 1 && s.width() <= box.width() && s.height() <= box.height();
}

}  // namespace

Stamp StampOf(const QString& file) {
    Stamp s;
    struct stat st{};
    // An empty name, a failed stat or a non-regular file gives a Stamp with valid false, which
    // ReadOwn and WriteOwn both refuse.
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.valid = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

QString OwnCacheRoot() { return CacheHome() + QStringLiteral("/quorvane"); }

QString OwnCacheFolder(int size) {
    return OwnCacheRoot() + (size > NormalSize ? QStringLiteral("/thumbnails/large") : QStringLiteral("/thumbnails/normal"));
}

QString OwnCacheFile(const QString& file, int size) {
    return OwnCacheFolder(size) + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(UriOf(file).toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".thumb");
}

// The largest possible entry is the header plus zlib's worst case for a LargeSize square of 4-byte
// pixels; ReadOwn reads one byte more, so a longer file is detected.
qint64 MaxOwnEntryBytes() { return HeaderBytes + qint64(compressBound(uLong(LargeSize) * LargeSize * 4)); }

std::optional<Cached> ReadOwn(const QString& file, int size, const Stamp& stamp, const QByteArray& maker,
                              const QSize& box, bool enlarge) {
    if (!stamp.valid || maker.isEmpty() || (size != NormalSize && size != LargeSize) || box.isEmpty()) return {};
    // Only a plain file of the cache is read: a link or a pipe put in its place is not followed,
    // nor waited on.
    const int fd = ::open(QFile::encodeName(OwnCacheFile(file, size)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    QFile f;
    struct stat st{};
    // Once open succeeds, the QFile closes fd (AutoCloseHandle), so the later early returns leave
    // nothing open; only this failure path closes it by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // fstat on the open descriptor checks the very file that is read, not whatever the name points
    // to now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const QByteArray bytes = f.read(MaxOwnEntryBytes() + 1);
    if (bytes.size() < HeaderBytes || bytes.size() > MaxOwnEntryBytes()) return {};
    const char* at = bytes.constData();
    if (memcmp(at, Magic, sizeof Magic) != 0 ||
        QByteArrayView(at + sizeof Magic, KeyBytes) != QByteArrayView(keyOf(file, size, stamp, maker)))
        return {};
    const QSize thumb(field(at, 1), field(at, 2));
    const QSize madeBox(field(at, 3), field(at, 4));
    const QSize madeTarget(field(at, 6), field(at, 7));
    const quint32 packed = qFromLittleEndian<quint32>(at + HeaderBytes - 4);
    // The stored side must equal the one asked, the thumbnail must fit its side's square, the
    // stored target must fit the stored box, and the packed length must account exactly for the
    // bytes after the header.
    if (field(at, 0) != size || !fitsIn(thumb, QSize(size, size)) || !fitsIn(madeTarget, madeBox) ||
        qint64(packed) != bytes.size() - HeaderBytes)
        return {};
    QImage image(thumb, QImage::Format_ARGB32);
    // Rows must be tightly packed so the decompressed bytes fill the image row after row, and
    // uncompress must produce exactly its size.
    if (image.isNull() || image.bytesPerLine() != qsizetype(thumb.width()) * 4) return {};
    uLongf unpacked = uLongf(image.sizeInBytes());
    if (uncompress(image.bits(), &unpacked, reinterpret_cast<const Bytef*>(at + HeaderBytes), uLong(packed)) != Z_OK ||
        unpacked != uLongf(image.sizeInBytes()))
        return {};
    Cached c{image, {}};
    // A matching box and enlarge reuse the stored target. Otherwise the target is fitted again and
    // refused when it would be larger than the thumbnail or would belong to the other cache size.
    if (madeBox == box && bool(field(at, 5)) == enlarge) {
        c.target = madeTarget;
    } else {
        // The helper takes a cached thumbnail only for a cell no larger than it, of this size.
        c.target = QvPicture::FitSize(thumb, box, enlarge);
        if (!fitsIn(c.target, thumb) || CacheSizeFor(c.target) != size) return {};
    }
    if (!fitsIn(c.target, box)) return {};
    return c;
}

bool WriteOwn(const QString& file, int size, const Stamp& stamp, const QByteArray& maker, const QImage& thumbnail,
              const QSize& box, bool enlarge, const QSize& target) {
    if (!stamp.valid || maker.isEmpty() || (size != NormalSize && size != LargeSize) || thumbnail.isNull() ||
        !fitsIn(thumbnail.size(), QSize(size, size)) || !fitsIn(target, box))
        return false;
    // ARGB32 with tight rows is the layout ReadOwn allocates, so the packed bytes unpack straight
    // into it.
    const QImage pixels = thumbnail.convertToFormat(QImage::Format_ARGB32);
    if (pixels.bytesPerLine() != qsizetype(pixels.width()) * 4) return false;
    // packedBytes starts at zlib's worst case for the buffer and is set by compress to the real
    // length, which the truncate keeps.
    uLongf packedBytes = compressBound(uLong(pixels.sizeInBytes()));
    QByteArray packed(qsizetype(packedBytes), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedBytes, pixels.constBits(), uLong(pixels.sizeInBytes())) != Z_OK)
        return false;
    packed.truncate(qsizetype(packedBytes));

    QByteArray entry(Magic, sizeof Magic);
    entry += keyOf(file, size, stamp, maker);
    const auto add = [&entry](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        entry.append(reinterpret_cast<const char*>(&le), sizeof le);
    };
    // This order must match the field indices ReadOwn reads: 0 side, 1–2 thumbnail, 3–4 box, 5
    // enlarge, 6–7 target.
    for (int v : {size, pixels.width(), pixels.height(), box.width(), box.height(), int(enlarge), target.width(),
                  target.height()})
        add(quint32(v));
    add(quint32(packed.size()));
    entry += packed;

    const QString folder = OwnCacheFolder(size);
    if (!ownFolder(folder)) return false;
    // The temporary file sits in the entry's own folder so the rename stays on one filesystem.
    QTemporaryFile part(folder + QStringLiteral("/.part-XXXXXX"));
    if (!part.open()) return false;   // made 0600
    if (part.write(entry) != entry.size() || !part.flush()) return false;
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(OwnCacheFile(file, size)).constData()) != 0)
        return false;
    // Once renamed, the temporary name is gone, and the destructor must not try to remove it;
    // every earlier return leaves the temporary file to be removed.
    part.setAutoRemove(false);
    return true;
}

bool WriteCached(const QString& file, int size, const QImage& thumbnail) {
    const QString mtime = MTimeOf(file);
    const QString folder = CacheFolder(size);
    // Unlike the own cache, this folder is only made, not checked for owner or permissions.
    if (mtime.isEmpty() || thumbnail.isNull() || !makeFolder(folder)) return false;
    QImage image = thumbnail;
    image.setText(KeyUri, UriOf(file));
    image.setText(KeyMTime, mtime);
    QTemporaryFile part(folder + QStringLiteral("/.quorvane-XXXXXX.png"));
    if (!part.open()) return false;   // made 0600
    if (!image.save(&part, "PNG") || !part.flush()) return false;
    // rename(2) replaces an older thumbnail in one step; QFile::rename would refuse.
    const QString target = folder + QLatin1Char('/') + CacheName(file);
    // A failed rename leaves the temporary PNG to be removed by the destructor.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    part.setAutoRemove(false);
    return true;
}

}  // namespace Thumbnails
