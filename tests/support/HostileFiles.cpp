/*
 * Builds small picture files whose headers claim sizes or a structure their data does not hold: a
 * real picture is written with Qt and its header rewritten, or the bytes are assembled directly,
 * or a file is read from the hostile fixtures folder. Each function returns bytes and writes
 * nothing to disk.
 */
#include "HostileFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

namespace HostileFiles {

// The 16 x 16 picture is encoded first, and then the first start-of-frame marker for the chosen
// mode is found. Its big-endian height is overwritten at 5 and 6 bytes past the marker and its
// width at 7 and 8, which follow the two length bytes and the precision byte. The result is empty
// when encoding fails or no such marker is found.
QByteArray JpegClaiming(bool progressive, bool colour, quint16 width, quint16 height) {
    QImage img(16, 16, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    img.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter w(&buffer, "jpeg");
    w.setProgressiveScanWrite(progressive);
    if (!w.write(img)) return {};
    const char sof = progressive ? char(0xC2) : char(0xC0);
    const qsizetype at = bytes.indexOf(QByteArray("\xFF", 1) + sof);
    if (at < 0) return {};
    bytes[at + 5] = char(height >> 8);
    bytes[at + 6] = char(height);
    bytes[at + 7] = char(width >> 8);
    bytes[at + 8] = char(width);
    return bytes;
}

QByteArray GifLargeScreen() {
    return QByteArray("GIF89a\x00\x10\x00\x10\x80\x00\x00"          // screen 4096 x 4096, 2-colour table
                      "\x00\x00\x00\xff\xff\xff"
                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"    // image 1 x 1 at 0,0
                      "\x02\x02\x44\x01\x00\x3b",
                      35);
}

QByteArray GifFrameOutsideScreen() {
    return QByteArray::fromBase64("R0lGODlhAAAAYIAAAAAAAP///ywAAQIDBAUGBwgAAQAAAQYAAAEGOw==");
}

QByteArray PngHeader(quint32 width, quint32 height) {
    auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    QByteArray chunk = "IHDR" + be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The CRC runs bit by bit over the chunk type and data (not the length), as PNG requires, and
    // is stored inverted.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : chunk) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(~crc);
}

QByteArray TruncatedPng() {
    QImage png(300, 200, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    png.save(&b, "PNG");
    return bytes.left(bytes.size() / 2);
}

QString Fixture(const QString& name) { return QStringLiteral(QV_FIXTURES "/hostile/") + name; }

QByteArray FixtureBytes(const QString& name) {
    QFile f(Fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace HostileFiles
