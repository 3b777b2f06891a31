#include "platform/Thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>
#include <QThread>
#include <QTransform>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

namespace Thumbnails {

namespace {

const QString KeyUri = QStringLiteral("Thumb::URI");
const QString KeyMTime = QStringLiteral("Thumb::MTime");

QString uriOf(const QString& file) {
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded());
}

// The file's modification time in whole seconds, as the cache records it; empty when there is no
// such file.
QString mtimeOf(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) return {};
    return QString::number(info.lastModified().toSecsSinceEpoch());
}

QString cacheHome() {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    return QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.cache");
}

// Makes folder and those of its parents that are missing, each open to its owner only.
bool makeFolder(const QString& folder) {
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f);) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        if (up == f) return false;
        f = up;
    }
    for (const QString& f : missing)
        if (!QDir().mkdir(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(f).isDir())
            return false;
    return QFileInfo(folder).isDir();
}

// Whether a picture of size a has the proportions of one of size b.
bool sameProportions(const QSize& a, const QSize& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const double ra = double(a.width()) / a.height();
    const double rb = double(b.width()) / b.height();
    return std::abs(ra - rb) <= ProportionTolerance * rb;
}

bool covers(const QSize& a, const QSize& b) { return a.width() >= b.width() && a.height() >= b.height(); }

// image brought to exactly size (sides of the same proportions may round apart by a pixel).
QImage fitTo(const QImage& image, const QSize& size) {
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// image turned as QImageReader's automatic transformation turns the picture it belongs to.
QImage turnedAs(QImage image, QImageIOHandler::Transformations t) {
    if (t == QImageIOHandler::TransformationNone) return image;
    image = image.mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
    return image;
}

// The cache size a picture shown at size is taken from: the smallest that holds it; 0 when the
// cell is larger than the cache's largest.
int cacheSizeFor(const QSize& shown) {
    const int side = std::max(shown.width(), shown.height());
    if (side <= NormalSize) return NormalSize;
    if (side <= LargeSize) return LargeSize;
    return 0;
}

}  // namespace

QString CacheFolder(int size) {
    return cacheHome() + (size > NormalSize ? QStringLiteral("/thumbnails/large") : QStringLiteral("/thumbnails/normal"));
}

QString CacheName(const QString& file) {
    return QString::fromLatin1(QCryptographicHash::hash(uriOf(file).toLatin1(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QImage ReadCached(const QString& file, int size) {
    const QString mtime = mtimeOf(file);
    if (mtime.isEmpty()) return {};
    QFile f(CacheFolder(size) + QLatin1Char('/') + CacheName(file));
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxCacheFileBytes) return {};
    // Read once: the keys checked are those of the bytes decoded.
    QByteArray bytes = f.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The keys come from the file's text chunks, read here before anything is decoded: a
    // thumbnail of another file, or of this one as it was, is never decoded.
    QMap<QString, QString> texts;
    if (!QvPicture::ChunksFit(buffer, &texts) || texts.value(KeyUri) != uriOf(file) || texts.value(KeyMTime) != mtime)
        return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(QvPicture::AllocationLimitMB);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() > size || stored.height() > size) return {};
    QImage image;
    return reader.read(&image) ? image : QImage();
}

bool WriteCached(const QString& file, int size, const QImage& thumbnail) {
    const QString mtime = mtimeOf(file);
    const QString folder = CacheFolder(size);
    if (mtime.isEmpty() || thumbnail.isNull() || !makeFolder(folder)) return false;
    QImage image = thumbnail;
    image.setText(KeyUri, uriOf(file));
    image.setText(KeyMTime, mtime);
    QTemporaryFile part(folder + QStringLiteral("/.quorvane-XXXXXX.png"));
    if (!part.open()) return false;   // made 0600
    if (!image.save(&part, "PNG") || !part.flush()) return false;
    // rename(2) replaces an older thumbnail in one step; QFile::rename would refuse.
    const QString target = folder + QLatin1Char('/') + CacheName(file);
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    part.setAutoRemove(false);
    return true;
}

QImage ExifThumbnail(const QString& file) {
    ExifLoader* loader = exif_loader_new();
    if (!loader) return {};
    exif_loader_write_file(loader, QFile::encodeName(file).constData());
    ExifData* data = exif_loader_get_data(loader);
    exif_loader_unref(loader);
    if (!data) return {};
    QByteArray bytes;
    if (data->data && data->size > 0) bytes = QByteArray(reinterpret_cast<const char*>(data->data), int(data->size));
    exif_data_unref(data);
    // Only a JPEG, and only one whose header promises a small picture: a camera's thumbnail is
    // some hundred pixels a side, and anything larger costs what decoding the picture costs.
    if (!bytes.startsWith("\xFF\xD8")) return {};
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(QvPicture::AllocationLimitMB);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > MaxExifThumbnailPixels) return {};
    QImage image;
    return reader.read(&image) ? image : QImage();
}

QImage Make(const Request& r) {
    if (r.box.isEmpty()) return {};
    const auto opened = QvPicture::Open(r.file);
    if (!opened) return {};
    QImageReader& reader = *opened;
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || !QvPicture::WithinBudget(r.file, stored)) return {};
    const QImageIOHandler::Transformations turn = reader.transformation();
    const QSize upright = turn & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
    const QSize target = QvPicture::FitSize(upright, r.box, r.enlarge);
    if (target.isEmpty()) return {};

    const int size = r.cache ? cacheSizeFor(target) : 0;
    const QSize cacheTarget = size ? QvPicture::FitSize(upright, QSize(size, size), false) : QSize();
    if (size) {
        const QImage cached = ReadCached(r.file, size);
        if (sameProportions(cached.size(), upright) && covers(cached.size(), target)) return fitTo(cached, target);
    }

    // A camera's own small picture, when it shows the whole picture and is large enough.
    if (reader.format() == "jpeg") {
        const QImage embedded = ExifThumbnail(r.file);
        if (sameProportions(embedded.size(), stored)) {
            const QImage turned = turnedAs(embedded, turn);
            if (covers(turned.size(), target)) {
                if (size && covers(turned.size(), cacheTarget)) WriteCached(r.file, size, fitTo(turned, cacheTarget));
                return fitTo(turned, target);
            }
        }
    }

    const DecodeFn decode = Decode.load();
    if (!size) return decode(r.file, r.box, r.enlarge);
    const QImage thumbnail = decode(r.file, QSize(size, size), false);
    if (thumbnail.isNull()) return {};
    WriteCached(r.file, size, thumbnail);
    return fitTo(thumbnail, target);
}

}  // namespace Thumbnails

QvThumbLoader::QvThumbLoader(QObject* parent) : QObject(parent) {
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    connect(this, &QvThumbLoader::made, this, &QvThumbLoader::take, Qt::QueuedConnection);
}

QvThumbLoader::~QvThumbLoader() {
    // The pool's threads hand their pictures to this object: none may still run once it is gone.
    Cancel();
    m_pool.waitForDone();
}

void QvThumbLoader::Cancel() {
    ++m_generation;
    m_pool.clear();
    m_hidden.clear();
    m_waitingVisible = 0;
    m_waiting = 0;
}

void QvThumbLoader::Start(std::vector<Job> visible, std::vector<Job> hidden) {
    Cancel();
    const quint64 generation = m_generation;
    m_waitingVisible = int(visible.size());
    m_waiting = int(visible.size() + hidden.size());
    if (m_waiting == 0) {
        emit VisibleDone();
        emit Done();
        return;
    }
    if (visible.empty()) {
        emit VisibleDone();
        submit(hidden, generation);
    } else {
        m_hidden = std::move(hidden);
        submit(visible, generation);
    }
}

namespace {
// The pool's threads give way to the window's: a picture may come a little later, the window's
// answer to the user may not. Linux keeps a nice value per thread; Qt's thread priorities change
// nothing for ordinary threads there.
void yieldToWindow() {
    static thread_local const bool lowered = setpriority(PRIO_PROCESS, pid_t(gettid()), QvThumbLoader::DecodeNice) == 0;
    Q_UNUSED(lowered);
}
}  // namespace

void QvThumbLoader::submit(const std::vector<Job>& jobs, quint64 generation) {
    for (const Job& job : jobs)
        m_pool.start([this, job, generation] {
            yieldToWindow();
            if (m_generation != generation) return;
            const QImage image = Thumbnails::Make(job.request);
            emit made(generation, job.cell, job.request.file, job.request.box, image);
        });
}

void QvThumbLoader::take(quint64 generation, int cell, const QString& file, const QSize& box, const QImage& image) {
    if (generation != m_generation || m_waiting == 0) return;
    --m_waiting;
    const bool lastVisible = m_waitingVisible > 0 && --m_waitingVisible == 0;
    emit Ready(cell, file, box, image);
    // A receiver may have started another generation.
    if (generation != m_generation) return;
    if (lastVisible) {
        emit VisibleDone();
        if (generation != m_generation) return;
        const std::vector<Job> hidden = std::move(m_hidden);
        m_hidden.clear();
        submit(hidden, generation);
    }
    if (m_waiting == 0) emit Done();
}
