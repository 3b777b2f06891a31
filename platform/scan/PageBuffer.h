#pragma once
// The scanner control's pages on disk. Each page is one file of raw rows in a private folder
// (mode 0700) inside a parent folder (the working folder): written row by row as the device
// sends its lines, decoded only when it is shown, read row by row by the writers, and removed
// with its page, with the buffer and with the folder.
#include <QFile>
#include <QImage>
#include <QString>
#include <vector>

#include "platform/scan/ScannerDevice.h"

namespace Scan {

// What one page may take: a device that reports larger frames is refused before anything is
// allocated for them. A side of 32767 pixels is 54 inches at 600 dpi; 100 million pixels is more
// than a 14 x 17 inch sheet at 600 dpi (a colour page of 300 MB).
inline constexpr qint64 MaxPageSide = 32767;
inline constexpr qint64 MaxPagePixels = 100'000'000;
// A line as sent may carry padding, but no more than a 16-bit colour line of the widest page.
inline constexpr qint64 MaxLineBytes = 8 * MaxPageSide;

struct Page {
    enum Kind { Mono, Gray, Rgb };   // Mono: one bit a pixel, 1 is black, leftmost bit first
    QString file;
    Kind kind = Gray;
    int width = 0;
    int height = 0;
    int dpi = 0;
    qint64 Stride() const { return kind == Mono ? (qint64(width) + 7) / 8 : kind == Gray ? width : 3 * qint64(width); }
};

class PageBuffer {
public:
    explicit PageBuffer(const QString& parentFolder);
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    // The private folder, made on first use; "" when it cannot be made.
    QString Folder();
    int Count() const { return int(m_pages.size()); }
    const Page& At(int n) const { return m_pages[size_t(n - 1)]; }   // n from 1
    void Append(const Page& p) { m_pages.push_back(p); }
    void Remove(int n);   // its file goes too
    // Page n becomes image (gray when it has no colour): a new file, then a rename over the
    // old one, so a failed write leaves the page as it was.
    bool Replace(int n, const QImage& image);
    void Clear();         // every page and its file
    // Page n decoded; a null image when its file cannot be read.
    QImage Image(int n) const;

private:
    QString m_parent;
    QString m_folder;
    std::vector<Page> m_pages;
};

// Reads a page's rows in order, one at a time.
class PageReader {
public:
    explicit PageReader(const Page& p);
    bool ok() const { return m_ok; }
    // The next row (Stride() bytes), or nullptr at the end or on a read failure.
    const unsigned char* Next();

private:
    const Page& m_page;
    QFile m_file;
    QByteArray m_row;
    bool m_ok = false;
};

// Writes one page's file from the frames a device sends, in whatever pieces they arrive.
// Depths of 16 bits keep their high byte; one-bit colour becomes 8 bits; separate red, green
// and blue frames are woven into one colour page. Lives on the scanner control's worker.
class PageSink {
public:
    explicit PageSink(const QString& file, int dpi);
    ~PageSink();   // a page not finished is removed
    // False for a frame that does not fit the page (its kind, width, depth or line length) or the
    // page budget; Refusal() then says why when the frame is too large.
    bool Begin(const Frame& f);
    bool Write(const unsigned char* data, int len);
    bool EndFrame();
    // The page once its last frame has ended; its file stays.
    Page Finish();
    // The share of the page read so far, 0 to 1 (0 while the height is unknown).
    double Fraction() const;
    // Why a frame or its lines were refused for their size ("" when they were not).
    QString Refusal() const { return m_refusal; }

private:
    bool putRow(const unsigned char* in);
    Page m_page;
    QFile m_out;
    Frame m_frame;
    QByteArray m_partial;   // a row not yet complete
    QByteArray m_row;       // a row in the page's form
    int m_rows = 0;         // rows of the current frame written
    int m_framesDone = 0;
    bool m_separate = false;   // red, green and blue come as frames of their own
    bool m_finished = false;
    QString m_refusal;
};

}  // namespace Scan
