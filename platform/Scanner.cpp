/*
 * Runs a scan device on a worker thread and keeps the scanned pages in a buffer that the widget
 * shows one at a time. Acquire copies the public settings, raises a serial and starts a QThread
 * running run. run reads each page's frames into a PageSink and posts finished pages, progress and
 * failures back to the widget's thread as queued calls. finished joins and deletes the thread when
 * the worker's last call arrives. CancelScan sets a flag that the worker checks between reads, and
 * it interrupts the device.
 */
#include "platform/Scanner.h"

#include <QDir>
#include <QPainter>
#include <vector>

#include "platform/ScannerSane.h"

namespace Scan {
namespace {
// A function-local static, so Install and CreateDevice share one factory however early they are
// called.
Factory& factory() {
    static Factory f;
    return f;
}
}  // namespace
void Install(Factory f) { factory() = std::move(f); }
// An installed factory wins; an empty one falls back to a SaneDevice.
std::unique_ptr<Device> CreateDevice() {
    if (factory()) return factory()();
    return std::make_unique<SaneDevice>();
}
}  // namespace Scan

namespace {
constexpr int ReadChunk = 256 * 1024;
}

Scanner::Scanner(QWidget* parent) : QWidget(parent), m_device(Scan::CreateDevice()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Scanner::~Scanner() {
    // The worker uses this object and m_device, so it is cancelled and joined before they go.
    CancelScan();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

void Scanner::setWorkFolder(const QString& folder) {
    // A buffer that already holds pages keeps its old folder even when the folder changes; only an
    // empty buffer is replaced.
    if (folder == m_workFolder && m_buffer) return;
    m_workFolder = folder;
    if (!m_buffer || m_buffer->Count() == 0) m_buffer = std::make_unique<Scan::PageBuffer>(folder);
}

int Scanner::SourceCount() {
    // While scanning, the list read before is returned, so the device in use is not queried.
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
    // Drops every page and the shown image, and tells listeners that the view is now empty.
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
    // A buffer with no folder cannot hold pages: the scan is reported as denied and finished at
    // once, yet Acquire still returns true.
    if (folder.isEmpty()) {
        emit Failed(m_device->StatusText(Scan::AccessDenied));
        emit Finished();
        return true;
    }
    m_cancel = false;
    // The serial goes into each page file's name (s<serial>-p<n>.raw), so a later scan never
    // overwrites an earlier one's pages in the same folder.
    const int serial = ++m_serial;
    // Settings, source and folder are captured by value, so the worker does not read members the
    // window may change meanwhile.
    m_thread = QThread::create([this, s = m_settings, src = m_source, folder, serial] { run(s, src, folder, serial); });
    m_thread->start();
    return true;
}

void Scanner::CancelScan() {
    if (!m_thread) return;
    m_cancel = true;
    // A read already under way is interrupted as well, not only the next one.
    m_device->Interrupt();
}

// The worker: pages from the device until it has no more (feeder) or one page (flatbed).
void Scanner::run(Scan::Settings s, int source, QString folder, int serial) {
    using namespace Scan;
    // The text is formed on the worker; the signal is emitted on the widget's thread through a
    // queued call.
    auto fail = [this](Status st) {
        const QString text = m_device->StatusText(st);
        QMetaObject::invokeMethod(this, [this, text] { emit Failed(text); }, Qt::QueuedConnection);
    };
    Status st = m_device->Open(source, s);
    if (st != Good) {
        fail(st);
    } else {
        std::vector<unsigned char> buf(ReadChunk);
        for (int n = 1; !m_cancel; ++n) {
            PageSink sink(QDir(folder).filePath(QStringLiteral("s%1-p%2.raw").arg(serial).arg(n)),
                          m_device->Resolution());
            bool pageDone = false;
            int lastPercent = -1;
            // A page may arrive as several frames, and more stays true until a frame marked last.
            // Each frame is begun, read in chunks of ReadChunk bytes and ended in the same sink.
            for (bool more = true; more && !m_cancel;) {
                Frame f;
                st = m_device->Start(f);
                if (st != Good) break;
                if (!sink.Begin(f)) { st = Inval; break; }
                for (;;) {
                    int len = 0;
                    st = m_device->Read(buf.data(), int(buf.size()), len);
                    if (m_cancel) break;
                    // Eof ends this frame, not the scan, and counts as success.
                    if (st == Eof) { st = Good; break; }
                    if (st != Good) break;
                    if (!sink.Write(buf.data(), len)) { st = IoError; break; }
                    const int percent = int(sink.Fraction() * 100);
                    // Progress is posted only when the whole percent changes: fractions of 0.40
                    // and 0.45 post 40 and 45, while 0.451 then gives 45 again and posts nothing.
                    if (percent != lastPercent) {
                        lastPercent = percent;
                        QMetaObject::invokeMethod(this, [this, n, percent] { emit Progress(n, percent); },
                                                  Qt::QueuedConnection);
                    }
                }
                if (st != Good || m_cancel) break;
                if (!sink.EndFrame()) { st = IoError; break; }
                more = !f.last;
                pageDone = f.last;
            }
            if (m_cancel) break;
            // The feeder running empty after a page is the normal end of a feeder scan.
            if (st == NoDocs && n > 1) break;
            // Any other stop, or a frame loop that ended without a last frame, fails the scan. A
            // Good status with no finished page is reported as IoError.
            if (st != Good || !pageDone) { fail(st == Good ? IoError : st); break; }
            const Page p = sink.Finish();
            if (p.file.isEmpty()) { fail(IoError); break; }
            // The page is appended by pageRead on the widget's thread, so only that thread touches
            // the buffer.
            QMetaObject::invokeMethod(this, [this, p] { pageRead(p); }, Qt::QueuedConnection);
            // A flatbed scan stops after one page.
            if (!s.feeder) break;
        }
        // After a successful Open, the device is cancelled and closed whether the loop ended by
        // cancel, failure or the last page.
        m_device->Cancel();
        m_device->Close();
    }
    // This call is posted last, so finished arrives after every page and failure call from this
    // run.
    QMetaObject::invokeMethod(this, [this] { finished(); }, Qt::QueuedConnection);
}

void Scanner::pageRead(const Scan::Page& p) {
    m_buffer->Append(p);
    ShowPage(m_buffer->Count());
    emit PageAcquired();
}

void Scanner::finished() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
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
    // The replacement is refused during a scan and when no page is shown (m_current 0).
    if (Busy() || !m_buffer || m_current < 1 || !m_buffer->Replace(m_current, image)) return false;
    ShowPage(m_current);
    return true;
}

void Scanner::DeletePage(int n) {
    if (!m_buffer || n < 1 || n > m_buffer->Count()) return;
    m_buffer->Remove(n);
    // Once the shown page is deleted, nothing is shown until ShowPage is called again.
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
    // Refused during a scan, while the worker may still append pages.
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
    // For example, a 1000×500 page in a 416×316 view fits in 400×300 as 400×200 and is drawn at
    // (8, 58).
    const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_shown);
}
