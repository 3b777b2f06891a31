/*
 * Implements the fake device over one FakeState that the test and every device it creates share.
 * Open records what it was given and resets the page and frame counters. Start hands out pages
 * until the feeder count or a failure point, and can hold the first start of a run. Read gives one
 * line per call in the page's colour; when stepped it waits for lines granted by Give. Give,
 * Release and Interrupt all wake the same condition, so a waiting Start or Read checks its flags
 * again.
 */
#include "platform/scan/ScannerFake.h"

#include <QColor>
#include <algorithm>
#include <climits>
#include <cstring>

namespace Scan {

// A stepped Read uses up one grant per line, so Give(3) lets exactly three more lines through.
void FakeState::Give(int lines) {
    QMutexLocker l(&lock);
    granted += lines;
    more.wakeAll();
}

void FakeState::Release() {
    QMutexLocker l(&lock);
    released = true;
    more.wakeAll();
}

bool FakeState::Held() {
    QMutexLocker l(&lock);
    return held;
}

// Page 1 gives (70, 170, 90); page 2 gives (140, 140, 140).
QRgb FakeState::Colour(int n) { return qRgb((n * 70) % 256, 200 - (n * 30) % 150, 40 + (n * 50) % 200); }

Status FakeDevice::Open(int index, const Settings& s) {
    // Recorded before the openStatus check, so a test also sees the arguments of an open that
    // fails.
    m_s->openedIndex = index;
    m_s->opened = s;
    ++m_s->opens;
    if (m_s->openStatus != Good) return m_s->openStatus;
    if (index < 0 || index >= m_s->sources.size()) return Inval;
    m_set = s;
    m_dpi = s.resolution > 0 ? s.resolution : 50;
    m_page = 0;
    m_frameNo = 0;
    {
        QMutexLocker l(&m_s->lock);
        m_s->interrupted = false;
    }
    return Good;
}

Status FakeDevice::Start(Frame& f) {
    const bool separate = m_s->separateFrames;
    const bool nextPage = m_frameNo == 0;
    // Only the first frame of the first page after Open can be held.
    if (nextPage && m_page == 0 && m_s->startHold != FakeState::NoHold) {
        QMutexLocker l(&m_s->lock);
        m_s->held = true;
        while (m_s->startHold == FakeState::UntilCancel ? !m_s->interrupted : !m_s->released) m_s->more.wait(&m_s->lock);
        m_s->held = false;
        if (m_s->interrupted) return Cancelled;
    }
    if (nextPage) {
        // With failAfterPages 2, pages 1 and 2 start and the third Start returns failStatus.
        // Without the feeder the page count is never checked here.
        if (m_s->failAfterPages >= 0 && m_page >= m_s->failAfterPages) return m_s->failStatus;
        if (m_set.feeder && m_page >= m_s->feederPages) return NoDocs;
        ++m_page;
    }
    Frame::Kind kind = m_s->kind;
    int depth = m_s->depth;
    // A pixel type other than -1 overrides the state's kind and depth.
    if (m_set.pixelType == 0) { kind = Frame::Gray; depth = 8; }
    if (m_set.pixelType == 1) { kind = Frame::Gray; depth = 1; }
    if (m_set.pixelType == 2) { kind = Frame::Rgb; depth = 8; }
    // Separate colour gives red, green, then blue frames. Only blue is marked last, and m_frameNo
    // wraps to 0 so the next Start begins a new page.
    if (kind == Frame::Rgb && separate) {
        kind = m_frameNo == 0 ? Frame::Red : m_frameNo == 1 ? Frame::Green : Frame::Blue;
        f.last = m_frameNo == 2;
        m_frameNo = (m_frameNo + 1) % 3;
    } else {
        f.last = true;
        m_frameNo = 0;
    }
    const int samples = kind == Frame::Rgb ? 3 : 1;
    f.kind = kind;
    f.depth = depth;
    f.pixelsPerLine = m_s->width;
    // Whatever width a test asks for: the line length as a device would report it, in an int.
    f.bytesPerLine = int(std::min<qint64>((qint64(m_s->width) * samples * depth + 7) / 8, INT_MAX));
    f.lines = m_s->unknownLength ? -1 : m_s->height;
    m_frame = f;
    m_line = 0;
    return Good;
}

Status FakeDevice::Read(unsigned char* buf, int max, int& len) {
    len = 0;
    // Eof comes after height lines even when lines was reported as -1.
    if (m_line >= m_s->height) return Eof;
    if (m_s->stepped) {
        QMutexLocker l(&m_s->lock);
        while (m_s->granted == 0 && !m_s->interrupted) m_s->more.wait(&m_s->lock);
        if (m_s->interrupted) return Cancelled;
        --m_s->granted;
    } else if (m_s->interrupted) {
        return Cancelled;
    }
    // One line at a time (or what fits), each sample the page's colour channel.
    const int bpl = m_frame.bytesPerLine;
    // A whole line or nothing: a buffer shorter than one line gets NoMem.
    if (max < bpl) return NoMem;
    const QRgb c = FakeState::Colour(m_page);
    int value = qGray(c);
    switch (m_frame.kind) {
    case Frame::Red: value = qRed(c); break;
    case Frame::Green: value = qGreen(c); break;
    case Frame::Blue: value = qBlue(c); break;
    default: break;
    }
    if (m_frame.depth == 1) {
        // Four lines black, four white, in turn.
        std::memset(buf, (m_line / 4) % 2 ? 0xFF : 0x00, size_t(bpl));   // black and white bands
    } else if (m_frame.kind == Frame::Rgb) {
        for (int x = 0; x < m_frame.pixelsPerLine; ++x) {
            const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
            for (int k = 0; k < 3; ++k) {
                if (m_frame.depth == 8) buf[3 * x + k] = static_cast<unsigned char>(v[k]);
                else { const quint16 w = quint16(v[k] * 257); std::memcpy(buf + 2 * (3 * x + k), &w, 2); }
            }
        }
    } else if (m_frame.depth == 16) {
        for (int x = 0; x < m_frame.pixelsPerLine; ++x) { const quint16 w = quint16(value * 257); std::memcpy(buf + 2 * x, &w, 2); }
    } else {
        std::memset(buf, value, size_t(bpl));
    }
    len = bpl;
    ++m_line;
    return Good;
}

void FakeDevice::Interrupt() {
    QMutexLocker l(&m_s->lock);
    m_s->interrupted = true;
    m_s->more.wakeAll();
}

QString FakeDevice::StatusText(Status s) {
    switch (s) {
    case IoError: return QStringLiteral("Error during device I/O");
    case NoDocs: return QStringLiteral("Document feeder out of documents");
    case Jammed: return QStringLiteral("Document feeder jammed");
    case DeviceBusy: return QStringLiteral("Device busy");
    case Inval: return QStringLiteral("Invalid argument");
    default: return QStringLiteral("Status %1").arg(int(s));
    }
}

FakeScanner::FakeScanner() {
    // Each device the factory makes holds a copy of this shared_ptr, so a device left behind with
    // a worker keeps the state alive.
    auto s = state;
    Install([s] { return std::make_unique<FakeDevice>(s); });
}

FakeScanner::~FakeScanner() { Install({}); }

}  // namespace Scan
