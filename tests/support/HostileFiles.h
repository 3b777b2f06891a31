#pragma once
// Picture files that claim more than they hold, or more than a cell can afford to decode: the
// image view's tests, the strip's and the fuzz seeds use the same ones.
#include <QByteArray>
#include <QString>

namespace HostileFiles {
// A small JPEG (progressive or baseline, colour or grey) whose frame header claims width x height.
QByteArray JpegClaiming(bool progressive, bool colour, quint16 width, quint16 height);
// A 35-byte GIF whose logical screen (4096 x 4096) is far larger than its one-pixel image.
QByteArray GifLargeScreen();
// A 40-byte GIF whose screen is 0 x 24576 and whose one image (1284 x 1798) lies at 256, 770:
// the decoder's canvas grows to hold it (found by the fuzz target).
QByteArray GifFrameOutsideScreen();
// A PNG signature and header chunk for a width x height RGBA picture, and no picture data.
QByteArray PngHeader(quint32 width, quint32 height);
// The first half of a real 300 x 200 PNG.
QByteArray TruncatedPng();

// Files a fuzz run found (tests/fixtures/hostile), by name:
//   png-text-length-2GB.png: a 16 x 16 PNG whose text chunk claims 2 GB in a 57-byte file;
//   thumbcache-found.png: a thumbnail-cache file with its keys, one text chunk claiming 2 GB;
//   exif-thumbnail-progressive-7000.jpg: a JPEG whose EXIF thumbnail claims 7000 x 7000, progressive;
//   pagesink-stride-overflow.bin: frame parameters in the scanner-frame fuzz target's layout,
//   separate red, green and blue frames 1,793,780,458 pixels wide.
QString Fixture(const QString& name);
QByteArray FixtureBytes(const QString& name);
// What a test lets one hostile file cost at most.
inline constexpr qint64 BudgetBytes = 64 * 1024 * 1024;
}  // namespace HostileFiles
