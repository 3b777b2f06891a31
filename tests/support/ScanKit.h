#pragma once
// What the scanning tests share: the SANE test device, waiting for a scan to end, and reading
// back the files a hand-off writes (pdfinfo, libtiff).
#include <QProcess>
#include <QSignalSpy>
#include <tiffio.h>

#include "SaneTestDevice.h"
#include "platform/scan/Scanner.h"

namespace ScanKit {

// Waits for the scanner control's worker to end; false when it never does.
inline bool waitScan(Scanner& s) {
    if (!s.Busy()) return true;
    QSignalSpy done(&s, &Scanner::Finished);
    return done.wait(120000);
}

inline QString output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of a PDF file by pdfinfo; -1 when it cannot tell.
inline int pdfPages(const QString& file) {
    for (const QString& line : output(QStringLiteral("pdfinfo"), {file}).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The compression of every directory (page) of a TIFF file.
inline QList<int> tiffCompressions(const QString& file) {
    QList<int> out;
    TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t) return out;
    do {
        uint16_t c = 0;
        TIFFGetField(t, TIFFTAG_COMPRESSION, &c);
        out << c;
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return out;
}

// Column x of the first page of a one-bit TIFF file, top to bottom, as '1' (ink) and '0'
// (paper); empty when the file is not one. Each row is read into a buffer first filled with
// 0x5A, so a byte the file does not hold shows whatever memory held.
inline QString tiffMonoColumn(const QString& file, int x) {
    QString out;
    TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t) return out;
    uint16_t bits = 0;
    uint32_t height = 0;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    if (bits == 1) {
        QByteArray row(int(TIFFScanlineSize(t)), char(0x5A));
        for (uint32_t y = 0; y < height; ++y) {
            row.fill(char(0x5A));
            if (TIFFReadScanline(t, row.data(), y, 0) < 0) return TIFFClose(t), QString();
            out += (uchar(row[x / 8]) >> (7 - x % 8)) & 1 ? QLatin1Char('1') : QLatin1Char('0');
        }
    }
    TIFFClose(t);
    return out;
}

}  // namespace ScanKit
