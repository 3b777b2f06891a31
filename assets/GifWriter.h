#pragma once
// A small GIF89a encoder: Qt reads GIF but cannot write it, and the tree icons are GIF files.
// One frame, one global colour table of at most 256 entries, LZW with clear codes.
// Pixels whose alpha is below one half become the transparency index; every other pixel keeps
// its colour without alpha. An image with more colours than fit is reduced to a palette first.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace GifWriter {
// The whole file as bytes; empty for a null image or one larger than 65535 pixels a side.
QByteArray Encode(const QImage& image);
// Encodes and writes atomically; false when encoding or writing fails.
bool Write(const QImage& image, const QString& path);
}
