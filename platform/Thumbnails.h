#pragma once
// Small pictures of picture files for a strip of cells, made without decoding a large photograph
// whole where that can be avoided: from the desktop's shared thumbnail cache (the freedesktop.org
// Thumbnail Managing Standard, so other programs reuse what is made here and the other way
// round), from the thumbnail a camera embeds in a JPEG's EXIF data, or decoded at the cell's size.
// QvThumbLoader makes them on a pool of threads.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <vector>

#include "platform/ImageView.h"

namespace Thumbnails {

// The cache's two sizes: a thumbnail fits in a square of this many pixels.
inline constexpr int NormalSize = 128;
inline constexpr int LargeSize = 256;
// An embedded thumbnail stands for its picture when their proportions differ by no more than this
// (rounding of the thumbnail's sides).
inline constexpr double ProportionTolerance = 0.01;

// A cache file is a thumbnail of at most LargeSize a side: larger files are not read.
inline constexpr qint64 MaxCacheFileBytes = 4 * 1024 * 1024;
// An embedded thumbnail whose header claims more pixels than this is ignored (its picture is then
// read as any other): a camera's is some hundred pixels a side.
inline constexpr qint64 MaxExifThumbnailPixels = 1024 * 1024;

// The folder of the cache's thumbnails of size (NormalSize or LargeSize): "thumbnails/normal" or
// "thumbnails/large" in $XDG_CACHE_HOME, ~/.cache when that is unset or not absolute.
QString CacheFolder(int size);
// The name of file's thumbnail in the cache: the MD5, in hex, of its absolute file:// URI, ".png".
QString CacheName(const QString& file);
// file's thumbnail of size from the cache, when it was made from the file as it is now (its
// Thumb::URI and Thumb::MTime match, read from its text chunks before it is decoded); null otherwise.
QImage ReadCached(const QString& file, int size);
// Puts thumbnail into the cache as file's thumbnail of size, with the file's URI and modification
// time; written beside its place (0600) and renamed into it, so no reader sees half a file. False
// when it could not be written.
bool WriteCached(const QString& file, int size, const QImage& thumbnail);
// The JPEG thumbnail embedded in file's EXIF data, decoded as stored (not turned by the picture's
// orientation); null when there is none, it cannot be decoded, or its header claims more than
// MaxExifThumbnailPixels.
QImage ExifThumbnail(const QString& file);

// A picture of file fitted inside box, as QvPicture::Read decodes it (enlarged only when
// enlarge). With cache the file's thumbnail is taken from and put into the shared cache: only for
// files anyone who can read them may see, never for contents that must stay private.
struct Request {
    QString file;
    QSize box;
    bool enlarge = false;
    bool cache = false;
};
// Null when the file cannot be decoded (missing, unreadable, over the decoding budget).
QImage Make(const Request& r);

// Every decode of a whole picture file goes through this: tests count and hold decodes here.
using DecodeFn = QImage (*)(const QString& file, const QSize& box, bool enlarge);
inline std::atomic<DecodeFn> Decode{&QvPicture::Read};

}  // namespace Thumbnails

// Makes the pictures of a strip's cells on a pool of threads and hands each back to the thread
// that owns the loader. The cells the user sees go first; the others are started only once all of
// those have been handed back. Each Start (and Cancel) begins a new generation: what is still
// pending for an earlier one is dropped and never handed back.
class QvThumbLoader : public QObject {
    Q_OBJECT
public:
    struct Job {
        int cell = 0;
        Thumbnails::Request request;
    };
    // The nice value of the pool's threads: below the window's thread, which keeps 0.
    static constexpr int DecodeNice = 5;
    explicit QvThumbLoader(QObject* parent = nullptr);
    ~QvThumbLoader() override;
    void Start(std::vector<Job> visible, std::vector<Job> hidden);
    void Cancel();
    // A generation has pictures still to hand back.
    bool Busy() const { return m_waiting > 0; }

signals:
    // The picture of one job (null when the file could not be decoded).
    void Ready(int cell, const QString& file, const QSize& box, const QImage& image);
    // Every visible cell's picture has been handed back.
    void VisibleDone();
    // Every picture of the generation has been handed back.
    void Done();
    // From the pool's threads to the loader's own; queued.
    void made(quint64 generation, int cell, const QString& file, const QSize& box, const QImage& image);

private:
    void take(quint64 generation, int cell, const QString& file, const QSize& box, const QImage& image);
    void submit(const std::vector<Job>& jobs, quint64 generation);

    QThreadPool m_pool;
    std::atomic<quint64> m_generation{0};
    std::vector<Job> m_hidden;
    int m_waitingVisible = 0;
    int m_waiting = 0;
};
