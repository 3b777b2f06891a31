#pragma once
// What the scanning tests share: the SANE test device, waiting for a scan to end, and reading
// back the files a hand-off writes (pdfinfo, libtiff).
#include <QProcess>
#include <QSignalSpy>
#include <tiffio.h>

#include "SaneTestDevice.h"
#include "platform/Scanner.h"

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

}  // namespace ScanKit
