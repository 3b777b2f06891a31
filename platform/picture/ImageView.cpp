#include "platform/picture/ImageView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QWaitCondition>
#include <algorithm>

#include "platform/system/MouseArgs.h"
#include "platform/picture/PictureHelpers.h"

namespace QvPicture {

bool Readable(const QString& file) {
    return PictureHelpers::Ask(PictureProtocol::Probe, file, QSize(), 0).status == PictureProtocol::Ok;
}

QImage Read(const QString& file, const QSize& box, bool enlarge) {
    if (box.isEmpty()) return {};
    // A box larger than the helper takes is cut down: the picture still fits inside the one asked for.
    const QSize within = box.boundedTo(QSize(PictureProtocol::MaxBoxSide, PictureProtocol::MaxBoxSide));
    const PictureAnswer::Reply r =
        PictureHelpers::Ask(PictureProtocol::Read, file, within, enlarge ? PictureProtocol::Enlarge : 0);
    return r.status == PictureProtocol::Ok ? r.image : QImage();
}

}  // namespace QvPicture

// One read of a control's file, filled on a worker and taken on the window's thread.
struct QvImageView::Answer {
    QString file;
    QSize box;
    bool probe = false;   // only the header
    bool keep = false;    // a failure leaves the control showing what it showed, with restore as its file
    QString restore;
    QMutex mutex;
    QWaitCondition ready;
    bool done = false;   // under mutex
    bool ok = false;
    QImage image;
};

namespace {

// The window's own requests: a few threads at the window's priority (the strip's pool runs below
// it), so a late answer for one control does not hold up the next.
QThreadPool& windowPool() {
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(4), pool.setExpiryTimeout(10'000), true);
    Q_UNUSED(sized);
    return pool;
}

// The small pictures' own thread: a type's picture or an icon is small and shows while the
// window's big pictures are decoded, so it never waits behind them.
QThreadPool& pendingPool() {
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(1), pool.setExpiryTimeout(10'000), true);
    Q_UNUSED(sized);
    return pool;
}

// Runs work on a worker of pool and then deliver on the window's thread (dropped when the program
// is ending).
template <typename Work, typename Deliver>
void offThread(Work work, Deliver deliver, QThreadPool& pool = windowPool()) {
    pool.start([work = std::move(work), deliver = std::move(deliver)]() mutable {
        work();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
    });
}

// The window's thread waits for pictures at most AnswerWaitMs in every WaitSpanMs, however many
// controls ask in one go (the entry window asks for each of its cards): the others show their
// pending picture at once. Only the window's thread asks, so the span needs no lock.
class WaitBudget {
public:
    static constexpr qint64 WaitSpanMs = 250;
    // How long the next wait may be.
    int allowance() {
        if (!m_clock.isValid()) m_clock.start();
        const qint64 now = m_clock.elapsed();
        if (now - m_spanStart >= WaitSpanMs) {
            m_spanStart = now;
            m_spent = 0;
        }
        return int(std::max<qint64>(0, QvImageView::AnswerWaitMs - m_spent));
    }
    void spent(qint64 ms) { m_spent += ms; }

private:
    QElapsedTimer m_clock;
    qint64 m_spanStart = -WaitSpanMs;
    qint64 m_spent = 0;
};
WaitBudget waitBudget;

bool waitFor(QvImageView::Answer& a, int ms) {
    QMutexLocker lock(&a.mutex);
    QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms));
    while (!a.done)
        if (!a.ready.wait(&a.mutex, deadline)) break;
    return a.done;
}

// The pending pictures (type pictures of the picture folder) fitted to each size asked, shared by
// every control: a strip of a hundred cells decodes its type's picture once.
struct Placeholders {
    QHash<QString, QImage> images;
    QHash<QString, QList<QPointer<QvImageView>>> waiting;
};
Placeholders& placeholders() {
    static Placeholders p;
    return p;
}

}  // namespace

void QvPicture::ReadSmall(const QString& file, const QSize& box, bool enlarge,
                          std::function<void(const QImage&)> deliver) {
    auto image = std::make_shared<QImage>();
    offThread([image, file, box, enlarge] { *image = Read(file, box, enlarge); },
              [image, deliver = std::move(deliver)] { deliver(*image); }, pendingPool());
}

QvImageView::QvImageView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

QSize QvImageView::box() const {
    const int b = m_border == 1 ? 1 : 0;
    return rect().adjusted(b, b, -b, -b).size();
}

bool QvImageView::LoadFile(const QString& file) {
    // The picture shown stays while its own file is read again; another file's would mislead.
    const bool same = file == m_file && m_source.isNull() && !m_shown.isNull();
    m_file = file;
    m_source = QImage();
    if (!same) m_shown = QImage();
    m_pending = false;
    m_failed = false;
    return read(box().isEmpty(), same, file);
}

bool QvImageView::ReplaceFile(const QString& file) {
    // An image given in memory stays until the file's picture replaces it.
    const QString before = m_source.isNull() ? m_file : QString();
    m_file = file;
    m_pending = false;
    return read(box().isEmpty(), true, before);
}

void QvImageView::SetPending(const QString& file) {
    if (m_placeholderFile == file) return;
    m_placeholderFile = file;
    update();
}

bool QvImageView::read(bool probe, bool keep, const QString& restore) {
    m_fitBox = box();
    auto a = std::make_shared<Answer>();
    a->file = m_file;
    a->box = box();
    a->probe = probe;
    a->keep = keep;
    a->restore = restore;
    m_answer = a;
    // A missing file needs no helper: it is known at once.
    if (!QFileInfo(m_file).isFile()) {
        a->done = true;
        take(a, false);
        return false;
    }
    // The short wait is for a decode, never for a helper's start (a tenth of a second or more of
    // processor time): while none stands ready the pending picture shows at once. Asked before the
    // worker can take the one that stands ready.
    const bool helperReady = PictureHelpers::WindowReady();
    const bool enlarge = m_stretch;
    offThread(
        [a, enlarge] {
            bool ok;
            QImage image;
            if (a->probe) {
                ok = QvPicture::Readable(a->file);
            } else {
                image = QvPicture::Read(a->file, a->box, enlarge);
                ok = !image.isNull();
            }
            QMutexLocker lock(&a->mutex);
            a->ok = ok;
            a->image = std::move(image);
            a->done = true;
            a->ready.wakeAll();
        },
        [a, self = QPointer<QvImageView>(this)] {
            if (self) self->take(a, true);
        });
    QElapsedTimer waiting;
    waiting.start();
    const bool done = waitFor(*a, helperReady ? waitBudget.allowance() : 0);
    waitBudget.spent(waiting.elapsed());
    if (done) {
        take(a, false);
        return a->ok;
    }
    // Late: the pending picture shows until the answer comes.
    update();
    return true;
}

void QvImageView::take(const std::shared_ptr<Answer>& a, bool late) {
    // An answer for a file or size the control no longer waits for is dropped.
    if (a != m_answer) return;
    m_answer.reset();
    if (a->ok) {
        m_failed = false;
        m_source = QImage();
        if (!a->probe) {
            m_shown = a->image;
            m_fitBox = a->box;
        }
    } else if (a->keep) {
        m_file = a->restore;
        // Nothing of its own to keep: the pending picture stands for it.
        if (m_shown.isNull() && m_source.isNull() && !m_file.isEmpty()) m_failed = true;
    } else {
        m_shown = QImage();
        m_failed = true;
    }
    update();
    if (late) emit Loaded(a->ok);
}

void QvImageView::dropRead() { m_answer.reset(); }

QImage QvImageView::placeholder() const {
    const QSize b = box();
    if (m_placeholderFile.isEmpty() || b.isEmpty()) return {};
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(m_placeholderFile).arg(b.width()).arg(b.height()).arg(m_stretch);
    Placeholders& p = placeholders();
    if (const auto found = p.images.constFind(key); found != p.images.constEnd()) return *found;
    QList<QPointer<QvImageView>>& waiting = p.waiting[key];
    const bool asked = !waiting.isEmpty();
    const QPointer<QvImageView> self(const_cast<QvImageView*>(this));
    if (!waiting.contains(self)) waiting.push_back(self);
    if (asked) return {};
    QvPicture::ReadSmall(m_placeholderFile, b, m_stretch, [key](const QImage& image) {
        Placeholders& p = placeholders();
        const QList<QPointer<QvImageView>> views = p.waiting.take(key);
        // One that cannot be decoded now is asked again by the next control that needs it, never in
        // a loop of repaints.
        if (image.isNull()) return;
        if (p.images.size() > 256) p.images.clear();
        p.images.insert(key, image);
        for (const QPointer<QvImageView>& v : views)
            if (v) v->update();
    });
    return {};
}

QImage QvImageView::Shown() const {
    if (!m_shown.isNull()) return m_shown;
    if (m_pending || m_answer || m_failed) return placeholder();
    return {};
}

bool QvImageView::LoadFileLater(const QString& file) {
    if (box().isEmpty()) return LoadFile(file);
    AwaitFile(file);
    m_pending = QvPicture::Readable(file);
    m_failed = !m_pending;
    return m_pending;
}

bool QvImageView::AwaitFile(const QString& file) {
    // Without a size there is nothing to decode yet: the picture comes when the control is painted.
    if (box().isEmpty()) return LoadFile(file);
    dropRead();
    m_file = file;
    m_source = QImage();
    m_shown = QImage();
    m_fitBox = box();
    m_pending = true;
    m_failed = false;
    update();
    return true;
}

void QvImageView::ShowDecoded(const QString& file, const QSize& box, const QImage& image) {
    if (!m_pending || file != m_file) return;
    m_pending = false;
    m_shown = image;
    m_failed = image.isNull();
    // A picture made for another size than the control's now is fitted again when painted.
    m_fitBox = box;
    update();
}

void QvImageView::setImage(const QImage& image) {
    dropRead();
    m_file.clear();
    m_pending = false;
    m_failed = false;
    m_source = image;
    m_shown = QImage();
    refit();
}

void QvImageView::Clear() {
    dropRead();
    m_file.clear();
    m_pending = false;
    m_failed = false;
    m_source = QImage();
    m_shown = QImage();
    m_fitBox = box();
    update();
}

void QvImageView::setBorderStyle(int style) {
    if (m_border == style) return;
    m_border = style;
    // The picture is fitted to the new box when painted (see fit).
    update();
}

void QvImageView::setStretch(bool on) {
    if (m_stretch == on) return;
    m_stretch = on;
    refit();
}

QImage QvImageView::Image() const {
    // Whoever asks for the picture gets it now, whether or not its decoding elsewhere has ended.
    if (m_pending) {
        m_pending = false;
        m_fitBox = QSize(-1, -1);
    }
    fit();
    while (m_answer) {
        const std::shared_ptr<Answer> a = m_answer;
        waitFor(*a, -1);
        const_cast<QvImageView*>(this)->take(a, false);
    }
    return m_shown;
}

void QvImageView::refit() {
    m_fitBox = QSize(-1, -1);
    update();
}

void QvImageView::fit() const {
    if (m_pending || m_fitBox == box()) return;
    const QSize oldBox = m_fitBox;
    m_fitBox = box();
    if (!m_source.isNull()) {
        const QSize target = QvPicture::FitSize(m_source.size(), box(), m_stretch);
        if (target.isEmpty())
            m_shown = QImage();
        else if (target == m_source.size())
            m_shown = m_source;
        else
            m_shown = m_source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (!m_file.isEmpty()) {
        if (box().isEmpty()) {
            m_answer.reset();
            m_shown = QImage();
            return;
        }
        // A border drawn round the control or taken away changes its box by a few pixels: the
        // picture shown is kept, or made smaller from what it shows, and the file is not
        // decoded again.
        const QSize now = box();
        if (!m_shown.isNull() && !m_answer && !m_failed && oldBox.isValid() && now.width() <= oldBox.width() + 4 &&
            now.height() <= oldBox.height() + 4 && now.width() >= oldBox.width() - 4 &&
            now.height() >= oldBox.height() - 4) {
            if (m_shown.width() > now.width() || m_shown.height() > now.height())
                m_shown = m_shown.scaled(QvPicture::FitSize(m_shown.size(), now, false), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
            return;
        }
        // The picture fitted to the old size shows until the one for the new size comes.
        const_cast<QvImageView*>(this)->read(false, true, m_file);
    }
}

void QvImageView::paintEvent(QPaintEvent*) {
    fit();
    QPainter p(this);
    const QImage shown = Shown();
    if (!shown.isNull()) {
        QRect target(QPoint(0, 0), shown.size());
        target.moveCenter(rect().center());
        p.drawImage(target, shown);
    }
    if (m_border == 1) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void QvImageView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_pressed = true;
    emit MouseDown(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                   QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
}

void QvImageView::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) m_pressed = false;
    emit MouseUp(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                 QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
    if (click) emit Click();
}

void QvImageView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double-click raises only the double-click, so its release
    // raises no second click.
    m_pressed = false;
    if (e->button() == Qt::LeftButton) emit DblClick();
}

void QvImageView::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMove(QvMouse::buttons(e->buttons()), QvMouse::shift(e->modifiers()),
                   QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
}
