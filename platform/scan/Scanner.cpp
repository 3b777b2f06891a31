#include "platform/scan/Scanner.h"

#include <QDir>
#include <QMutex>
#include <QPainter>
#include <atomic>
#include <vector>

#include "platform/scan/ScannerSane.h"

namespace Scan {
namespace {
Factory& factory() {
    static Factory f;
    return f;
}
}  // namespace
void Install(Factory f) { factory() = std::move(f); }
std::unique_ptr<Device> CreateDevice() {
    if (factory()) return factory()();
    return std::make_unique<SaneDevice>();
}
}  // namespace Scan

namespace {
constexpr int ReadChunk = 256 * 1024;
}

// What the control and its worker share. The worker hands results over only while the control
// is there; the control, when it goes first, stops the hand-over and leaves the worker behind.
struct Scanner::Job {
    std::shared_ptr<Scan::Device> device;
    std::atomic<bool> cancel{false};
    QMutex lock;
    Scanner* owner = nullptr;   // null once the control is gone
    // Runs fn(control) on the control's thread, unless the control is gone by then.
    template <class F> void post(F fn) {
        QMutexLocker l(&lock);
        if (owner) QMetaObject::invokeMethod(owner, [o = owner, fn = std::move(fn)] { fn(o); }, Qt::QueuedConnection);
    }
};

Scanner::Scanner(QWidget* parent) : QWidget(parent), m_device(Scan::CreateDevice()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Scanner::~Scanner() {
    if (!m_job) return;
    {
        QMutexLocker l(&m_job->lock);
        m_job->owner = nullptr;
    }
    CancelScan();
    // Never wait for the device here: the window's thread must not hang on a device that does not
    // return. The worker keeps the device and the job alive until it ends.
    m_thread.detach();
}

void Scanner::setWorkFolder(const QString& folder) {
    if (folder == m_workFolder && m_buffer) return;
    m_workFolder = folder;
    if (!m_buffer || m_buffer->Count() == 0) m_buffer = std::make_unique<Scan::PageBuffer>(folder);
}

int Scanner::SourceCount() {
    if (Busy()) return int(m_sources.size());
    m_sources = m_device->Sources();
    return int(m_sources.size());
}

QString Scanner::SourceName(int index) const { return index >= 0 && index < m_sources.size() ? m_sources[index] : QString(); }

void Scanner::CaptureArea(double left, double top, double width, double height) {
    m_settings.left = left;
    m_settings.top = top;
    m_settings.width = width;
    m_settings.height = height;
}

QString Scanner::BufferFolder() const { return m_buffer ? m_buffer->Folder() : QString(); }

bool Scanner::Acquire() {
    if (Busy()) return false;
    if (!m_buffer) m_buffer = std::make_unique<Scan::PageBuffer>(m_workFolder);
    if (ClearBuffer) {
        m_buffer->Clear();
        m_current = 0;
        m_shown = QImage();
        update();
        emit PageShown();
    }
    m_settings.duplex = Duplex;
    m_settings.feeder = Feeder;
    m_settings.resolution = Resolution;
    m_settings.pixelType = PixelType;
    const QString folder = m_buffer->Folder();
    if (folder.isEmpty()) {
        emit Failed(m_device->StatusText(Scan::AccessDenied));
        emit Finished();
        return true;
    }
    m_job = std::make_shared<Job>();
    m_job->device = m_device;
    m_job->owner = this;
    m_thread = std::thread(&Scanner::run, m_job, m_settings, m_source, folder, ++m_serial);
    return true;
}

void Scanner::CancelScan() {
    if (!m_job) return;
    m_job->cancel = true;
    // The device's own cancel, at once: a device waiting inside its start or read returns.
    m_job->device->Interrupt();
}

// The worker: pages from the device until it has no more (feeder) or one page (flatbed).
void Scanner::run(const std::shared_ptr<Job>& job, Scan::Settings s, int source, QString folder, int serial) {
    using namespace Scan;
    Device& device = *job->device;
    const std::atomic<bool>& cancel = job->cancel;
    auto fail = [&job](const QString& text) {
        job->post([text](Scanner* owner) { emit owner->Failed(text); });
    };
    Status st = device.Open(source, s);
    if (st != Good) {
        fail(device.StatusText(st));
    } else {
        std::vector<unsigned char> buf(ReadChunk);
        for (int n = 1; !cancel; ++n) {
            PageSink sink(QDir(folder).filePath(QStringLiteral("s%1-p%2.raw").arg(serial).arg(n)), device.Resolution());
            bool pageDone = false;
            int lastPercent = -1;
            for (bool more = true; more && !cancel;) {
                Frame f;
                st = device.Start(f);
                if (st != Good) break;
                if (!sink.Begin(f)) { st = Inval; break; }
                for (;;) {
                    int len = 0;
                    st = device.Read(buf.data(), int(buf.size()), len);
                    if (cancel) break;
                    if (st == Eof) { st = Good; break; }
                    if (st != Good) break;
                    if (!sink.Write(buf.data(), len)) { st = IoError; break; }
                    const int percent = int(sink.Fraction() * 100);
                    if (percent != lastPercent) {
                        lastPercent = percent;
                        job->post([n, percent](Scanner* owner) { emit owner->Progress(n, percent); });
                    }
                }
                if (st != Good || cancel) break;
                if (!sink.EndFrame()) { st = IoError; break; }
                more = !f.last;
                pageDone = f.last;
            }
            if (cancel) break;
            // The feeder running empty after a page is the normal end of a feeder scan.
            if (st == NoDocs && n > 1) break;
            if (st != Good || !pageDone) {
                // A frame too large for a page says so; anything else in the device's words.
                fail(!sink.Refusal().isEmpty() ? sink.Refusal() : device.StatusText(st == Good ? IoError : st));
                break;
            }
            const Page p = sink.Finish();
            if (p.file.isEmpty()) { fail(device.StatusText(IoError)); break; }
            job->post([p](Scanner* owner) { owner->pageRead(p); });
            if (!s.feeder) break;
        }
        device.Cancel();
        device.Close();
    }
    job->post([](Scanner* owner) { owner->finished(); });
}

void Scanner::pageRead(const Scan::Page& p) {
    m_buffer->Append(p);
    ShowPage(m_buffer->Count());
    emit PageAcquired();
}

void Scanner::finished() {
    // The worker's last act was to post this: it has nothing left but to return.
    if (m_thread.joinable()) m_thread.join();
    m_job.reset();
    emit Finished();
}

void Scanner::ShowPage(int n) {
    if (!m_buffer || n < 1 || n > m_buffer->Count()) return;
    m_current = n;
    m_shown = QImage();   // never two pages decoded at once
    m_shown = m_buffer->Image(n);
    update();
    emit PageShown();
}

bool Scanner::ReplaceShownPage(const QImage& image) {
    if (Busy() || !m_buffer || m_current < 1 || !m_buffer->Replace(m_current, image)) return false;
    ShowPage(m_current);
    return true;
}

void Scanner::DeletePage(int n) {
    if (!m_buffer || n < 1 || n > m_buffer->Count()) return;
    m_buffer->Remove(n);
    if (n == m_current) {
        m_current = 0;
        m_shown = QImage();
        update();
        emit PageShown();
    } else if (n < m_current) {
        --m_current;   // the same page, one place earlier
    }
}

bool Scanner::SaveBufferAsPDF(const QString& path, bool, int, const Scan::PageProgress& progress) {
    return !Busy() && m_buffer && Scan::WritePdf(*m_buffer, path, progress);
}

bool Scanner::SaveBufferAsTIFF(const QString& path, bool, int, const Scan::PageProgress& progress) {
    return !Busy() && m_buffer && Scan::WriteTiff(*m_buffer, path, TiffCompression, progress);
}

void Scanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (m_shown.isNull()) return;
    // The whole page, as large as the view allows, centred.
    const QSizeF fit = QSizeF(m_shown.size()).scaled(QSizeF(size()) - QSizeF(16, 16), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_shown);
}
