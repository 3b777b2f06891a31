#include "platform/picture/Thumbnails.h"

#include <QFile>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/picture/PictureHelpers.h"

namespace Thumbnails {

QByteArray HelperIdentity() {
    const QString program = PictureHelpers::Program();
    const Stamp s = StampOf(program);
    if (!s.valid) return {};
    QByteArray id = QFile::encodeName(program);
    for (qint64 v : {qint64(s.device), qint64(s.inode), s.size, s.modifiedNs, s.changedNs}) id += ' ' + QByteArray::number(v);
    // What the dynamic linker and Qt load into the helper, and the test runs' faults, make other
    // pixels of the same program file.
    for (const char* name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "QT_PLUGIN_PATH", "QV_PICTURE_HELPER_FAULT"})
        if (qEnvironmentVariableIsSet(name)) id += '\0' + QByteArray(name) + '=' + qgetenv(name);
    return id;
}

QImage Make(const Request& r) {
    using namespace PictureProtocol;
    if (r.box.isEmpty()) return {};
    const QSize box = r.box.boundedTo(QSize(MaxBoxSide, MaxBoxSide));
    const DecodeFn decode = Decode.load();

    // The program's own cache first: no helper is asked for a thumbnail made before of the file as
    // it is now, by the helper program of this run.
    Stamp before;
    QByteArray maker;
    if (r.cache) {
        before = StampOf(r.file);
        maker = HelperIdentity();
        for (int size : {NormalSize, LargeSize})
            if (const std::optional<Cached> hit = ReadOwn(r.file, size, before, maker, box, r.enlarge))
                return FitTo(hit->image, hit->target);
    }
    // The thumbnail is kept for the file as it was before the helper opened it, and only while it
    // is still so once the pixels are here: a picture replaced or rewritten meanwhile (whatever
    // its times say, its change time moves) gets its own thumbnail at the next showing.
    const auto keep = [&](int size, const QImage& thumbnail, const QSize& target) {
        if (StampOf(r.file) == before) WriteOwn(r.file, size, before, maker, thumbnail, box, r.enlarge, target);
    };

    // Decoded by the helper that looked for a cached or embedded thumbnail, unless a test stands
    // in for the decode.
    const bool helperDecodes = decode == &QvPicture::Read;
    const quint8 flags = (r.enlarge ? Enlarge : 0) | (r.cache ? Cache : 0) | (helperDecodes ? MayDecode : 0);
    const PictureAnswer::Reply made = PictureHelpers::Ask(Thumb, r.file, box, flags);
    if (made.status == Ok) {
        if (!made.cacheSide) return made.image;
        keep(made.cacheSide, made.image, made.target);
        return FitTo(made.image, made.target);
    }
    if (made.status != NeedsDecode) return {};
    if (!made.cacheSide) return decode(r.file, box, r.enlarge);
    const QImage thumbnail = decode(r.file, QSize(made.cacheSide, made.cacheSide), false);
    if (thumbnail.isNull()) return {};
    keep(made.cacheSide, thumbnail, made.target);
    return FitTo(thumbnail, made.target);
}

}  // namespace Thumbnails

QvThumbLoader::QvThumbLoader(QObject* parent) : QObject(parent) {
    m_pool.setMaxThreadCount(PictureHelpers::DecodingThreads());
    connect(this, &QvThumbLoader::made, this, &QvThumbLoader::take, Qt::QueuedConnection);
}

QvThumbLoader::~QvThumbLoader() {
    // The pool's threads hand their pictures to this object: none may still run once it is gone.
    // Their requests are abandoned first (their helpers killed, nothing blamed), so that the wait
    // is never a helper's: the program's end does not wait for a picture.
    Cancel();
    m_ending = true;
    PictureHelpers::Abandon(m_ending);
    m_pool.waitForDone();
}

void QvThumbLoader::Cancel() {
    ++m_generation;
    m_pool.clear();
    // The requests that were to come will not: no spare is started for them.
    PictureHelpers::StartStrip(0, 0);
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
    // The strip's helpers start at its first request, as many as the cells in view need, and no
    // more than its requests will take.
    PictureHelpers::StartStrip(int(visible.size()), m_waiting);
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
            const PictureHelpers::Abandonable abandonable(m_ending);
            if (m_generation != generation) return;
            const QImage image = Thumbnails::Make(job.request);
            PictureHelpers::StripRequestDone();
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
