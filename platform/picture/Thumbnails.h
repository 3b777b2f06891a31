#pragma once
// Small pictures of picture files for a strip of cells, made without decoding a large photograph
// whole where that can be avoided: from the program's own thumbnail cache (ThumbCache.h), from
// the desktop's shared one (the freedesktop.org Thumbnail Managing Standard: what file managers
// made there is reused, but the program never writes there), from the thumbnail a camera embeds
// in a JPEG's EXIF data, or decoded at the cell's size. QvThumbLoader makes them on a pool of
// threads.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <vector>

#include "platform/picture/ImageView.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/ThumbCache.h"

namespace Thumbnails {

// A picture of file fitted inside box, as QvPicture::Read decodes it (enlarged only when
// enlarge), made by a picture helper. With cache the file's thumbnail is taken from the program's
// own cache, else the helper looks in the desktop's shared cache, and a thumbnail the helper made
// is kept in the program's own (only when the file is as it was before the helper was asked): only
// for files anyone who can read them may see, never for contents that must stay private.
struct Request {
    QString file;
    QSize box;
    bool enlarge = false;
    bool cache = false;
};
// Null when the file cannot be decoded (missing, unreadable, over the decoding budget).
QImage Make(const Request& r);

// What made the pixels the program's cache keeps: the helper's program, by its file's identity
// (device, inode, size, times) and the environment that changes what it loads. Empty when the
// program cannot be looked at (nothing is then kept or taken from the program's cache).
QByteArray HelperIdentity();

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
    static constexpr int DecodeNice = PictureHelpers::StripNice;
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
    std::atomic<bool> m_ending{false};   // the loader is going: its threads' requests are abandoned
    std::vector<Job> m_hidden;
    int m_waitingVisible = 0;
    int m_waiting = 0;
};
