/*
 * Keeps scanned pages as headerless row files in a private temporary folder. PageSink builds one
 * page from a device's frames, either a single frame with every sample or separate red, green and
 * blue frames merged into interleaved rows of one file; PageReader reads a page back row by row;
 * PageBuffer keeps the list of pages and replaces, removes and rebuilds them as QImages. A file is
 * height rows of Stride() bytes, so the Page record (kind, width, height) alone describes its
 * layout. Device sizes are checked against MaxPageSide, MaxPagePixels and MaxLineBytes before any
 * row is sized, and the refusal's text is kept.
 */
#include "platform/scan/PageBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Scan {

// ---------------------------------------------------------------- the buffer

PageBuffer::PageBuffer(const QString& parentFolder) : m_parent(parentFolder) {}

// Removes the whole folder, along with the files of pages still listed.
PageBuffer::~PageBuffer() {
    if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
}

// Made on first use inside the parent folder and made again if it has since gone; an empty string
// when it cannot be made.
QString PageBuffer::Folder() {
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir()) return m_folder;
    QTemporaryDir made(QDir(m_parent).filePath(QStringLiteral("scan-XXXXXX")));   // made 0700
    if (!made.isValid()) return QString();
    // Kept past the QTemporaryDir's scope; the buffer's destructor removes it instead.
    made.setAutoRemove(false);
    m_folder = made.path();
    return m_folder;
}

// Page numbers are 1-based; an out-of-range one is ignored, and later pages move down one number.
void PageBuffer::Remove(int n) {
    if (n < 1 || n > Count()) return;
    QFile::remove(m_pages[size_t(n - 1)].file);
    m_pages.erase(m_pages.begin() + (n - 1));
}

bool PageBuffer::Replace(int n, const QImage& image) {
    if (n < 1 || n > Count() || image.isNull()) return false;
    Page p = At(n);
    // An all-gray image is stored as 8-bit gray, anything else as 8-bit RGB, so a Mono page
    // replaced becomes Gray.
    const bool gray = image.allGray();
    const QImage rows = image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    p.kind = gray ? Page::Gray : Page::Rgb;
    p.width = rows.width();
    p.height = rows.height();
    // Written beside the page, then renamed over it, so the old file stays whole when writing
    // fails.
    const QString part = p.file + QStringLiteral(".new");
    QFile out(part);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int y = 0; ok && y < p.height; ++y)
        ok = out.write(reinterpret_cast<const char*>(rows.constScanLine(y)), p.Stride()) == p.Stride();
    out.close();
    // Checked after close so that a failed final flush also counts.
    ok = ok && out.error() == QFileDevice::NoError;
    // rename(2) replaces the old file in one step.
    ok = ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(p.file).constData()) == 0;
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    m_pages[size_t(n - 1)] = p;
    return true;
}

// Deletes the page files but keeps the folder for later pages.
void PageBuffer::Clear() {
    for (const Page& p : m_pages) QFile::remove(p.file);
    m_pages.clear();
}

// A null image when n is out of range, the file cannot be opened or it holds fewer than height
// rows.
QImage PageBuffer::Image(int n) const {
    if (n < 1 || n > Count()) return QImage();
    const Page& p = At(n);
    const QImage::Format f = p.kind == Page::Mono ? QImage::Format_Mono
                             : p.kind == Page::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    QImage img(p.width, p.height, f);
    if (img.isNull()) return img;
    // Index 0 white, 1 black, matching the device's rule that a set bit is ink.
    if (p.kind == Page::Mono) img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    PageReader r(p);
    if (!r.ok()) return QImage();
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row = r.Next();
        if (!row) return QImage();
        std::memcpy(img.scanLine(y), row, size_t(p.Stride()));
    }
    return img;
}

// ---------------------------------------------------------------- reading rows

PageReader::PageReader(const Page& p) : m_page(p), m_file(p.file) {
    // A file that cannot be opened makes every Next() return null.
    m_ok = m_file.open(QIODevice::ReadOnly);
    m_row.resize(p.Stride());
}

const unsigned char* PageReader::Next() {
    // A short read at the file's end returns null as well.
    if (!m_ok || m_file.read(m_row.data(), m_row.size()) != m_row.size()) return nullptr;
    return reinterpret_cast<const unsigned char*>(m_row.constData());
}

// ---------------------------------------------------------------- writing a page

PageSink::PageSink(const QString& file, int dpi) : m_out(file) {
    // The file is opened only by the first frame's Begin.
    m_page.file = file;
    m_page.dpi = dpi;
}

PageSink::~PageSink() {
    // A page not finished successfully removes its partial file.
    if (m_finished) return;
    m_out.close();
    QFile::remove(m_page.file);
}

namespace {
// A negative height (a frame of unknown length) is shown as "?".
QString tooLarge(qint64 width, qint64 height) {
    return QStringLiteral("The page is too large (%1 x %2 pixels; a page may have at most %3 pixels a side and %4 "
                          "million pixels).")
        .arg(width)
        .arg(height < 0 ? QStringLiteral("?") : QString::number(height))
        .arg(MaxPageSide)
        .arg(MaxPagePixels / 1'000'000);
}
}  // namespace

// Called once per frame. The first frame sets the page's kind (1-bit gray Mono, deeper gray Gray,
// anything else Rgb) and whether channels come separately; a later frame is taken only as another
// channel of a separate page of the same width.
bool PageSink::Begin(const Frame& f) {
    const bool channel = f.kind == Frame::Red || f.kind == Frame::Green || f.kind == Frame::Blue;
    if (f.pixelsPerLine <= 0 || f.bytesPerLine <= 0) return false;
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return false;
    // Sizes come from the device: checked in 64 bits before any row is sized from them.
    if (f.pixelsPerLine > MaxPageSide || f.lines > MaxPageSide ||
        qint64(f.pixelsPerLine) * std::max(f.lines, 0) > MaxPagePixels || f.bytesPerLine > MaxLineBytes) {
        m_refusal = tooLarge(f.pixelsPerLine, f.lines);
        return false;
    }
    if (m_framesDone == 0) {
        m_separate = channel;
        m_page.kind = (f.kind == Frame::Gray) ? (f.depth == 1 ? Page::Mono : Page::Gray) : Page::Rgb;
        m_page.width = f.pixelsPerLine;
        if (!m_out.open(QIODevice::ReadWrite | QIODevice::Truncate)) return false;
    } else if (!m_separate || !channel || f.pixelsPerLine != m_page.width) {
        return false;
    }
    // A row of the page's own form must fit what the device sends per line.
    const int samples = channel || f.kind == Frame::Gray ? 1 : 3;
    // e.g. 1000 pixels of 16-bit RGB need 48000 bits, so at least 6000 bytes per line.
    if (qint64(f.bytesPerLine) * 8 < qint64(f.pixelsPerLine) * samples * f.depth) return false;
    m_frame = f;
    m_rows = 0;
    m_partial.clear();
    m_row.resize(m_page.Stride());
    return true;
}

bool PageSink::Write(const unsigned char* data, int len) {
    const int bpl = m_frame.bytesPerLine;
    while (len > 0) {
        // Whole lines are taken straight from the buffer; a piece is gathered in m_partial until
        // it makes a line, e.g. with 100-byte lines, chunks of 150 and 50 give one direct row,
        // then one assembled.
        if (m_partial.isEmpty() && len >= bpl) {
            if (!putRow(data)) return false;
            data += bpl;
            len -= bpl;
            continue;
        }
        const int take = std::min(len, bpl - int(m_partial.size()));
        m_partial.append(reinterpret_cast<const char*>(data), take);
        data += take;
        len -= take;
        if (m_partial.size() == bpl) {
            if (!putRow(reinterpret_cast<const unsigned char*>(m_partial.constData()))) return false;
            m_partial.clear();
        }
    }
    return true;
}

bool PageSink::putRow(const unsigned char* in) {
    // Lines past the frame's stated count are dropped without error.
    if (m_frame.lines >= 0 && m_rows >= m_frame.lines) return true;   // a device sending extra lines
    // A frame of unknown length (a hand scanner) is held to the budget as its lines arrive.
    if (m_rows >= MaxPageSide || qint64(m_rows + 1) * m_page.width > MaxPagePixels) {
        m_refusal = tooLarge(m_page.width, m_rows + 1);
        return false;
    }
    const int w = m_page.width;
    auto sample = [&](int i) -> unsigned char {   // sample i of the line, 8 bits
        if (m_frame.depth == 8) return in[i];
        if (m_frame.depth == 16) {
            quint16 v;
            std::memcpy(&v, in + 2 * i, 2);   // host byte order, as SANE sends it
            // The high byte is kept.
            return static_cast<unsigned char>(v >> 8);
        }
        // A set bit becomes 0 (black), a clear one 255.
        return (in[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;   // one bit: 1 is ink
    };
    unsigned char* out = reinterpret_cast<unsigned char*>(m_row.data());
    if (m_separate) {
        const int c = m_frame.kind == Frame::Red ? 0 : m_frame.kind == Frame::Green ? 1 : 2;
        const qint64 at = qint64(m_rows) * m_page.Stride();
        // Later channels read back the row written by earlier frames and overwrite only their own
        // byte of each pixel; the first frame starts from zeros.
        if (m_framesDone > 0) {
            if (!m_out.seek(at) || m_out.read(m_row.data(), m_row.size()) != m_row.size()) return false;
        } else {
            m_row.fill(0);
        }
        for (int x = 0; x < w; ++x) out[3 * x + c] = sample(x);
        // Seeks back so the merged row overwrites the row just read.
        if (!m_out.seek(at)) return false;
    } else if (m_page.kind == Page::Mono) {
        // One-bit rows keep the device's packed bits as they are.
        std::memcpy(out, in, size_t(m_page.Stride()));
    } else {
        const int n = m_page.kind == Page::Gray ? w : 3 * w;
        for (int i = 0; i < n; ++i) out[i] = sample(i);
    }
    if (m_out.write(m_row) != m_row.size()) return false;
    ++m_rows;
    return true;
}

bool PageSink::EndFrame() {
    // A frame of known length must deliver every line; the first frame fixes the height and later
    // ones must match it.
    if (m_frame.lines >= 0 && m_rows < m_frame.lines) return false;   // the device stopped short
    if (m_framesDone == 0) m_page.height = m_rows;
    else if (m_rows != m_page.height) return false;
    ++m_framesDone;
    return true;
}

Page PageSink::Finish() {
    m_out.close();
    // A write error or no rows gives an empty Page, and the destructor then deletes the file.
    m_finished = m_out.error() == QFileDevice::NoError && m_page.height > 0;
    if (!m_finished) return Page();
    return m_page;
}

double PageSink::Fraction() const {
    if (m_frame.lines <= 0) return 0;
    const int frames = m_separate ? 3 : 1;
    // e.g. separate channels, second frame half done: (1 + 0.5) / 3 = 0.5; unknown length gives 0.
    return std::min(1.0, (m_framesDone + double(m_rows) / m_frame.lines) / frames);
}

}  // namespace Scan
