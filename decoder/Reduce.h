#pragma once
// Readers that reduce while they read: PNG row by row (libpng) and TIFF strip by strip or tile by
// tile (libtiff), each row folded into the output as it arrives, so that a big scan or photo costs
// memory that grows with the box shown, not with its stored pixel count. They read only through
// the device they are handed (the helper may open no path), and say nothing on standard error.
#include <QImage>
#include <QSize>

class QIODevice;

namespace Decoder::Reduce {

// The stored size as shown upright (TIFF: its first page, with its orientation applied); invalid
// when the device does not hold that format or its header is damaged. The device's position is kept.
QSize PngSize(QIODevice& device);
QSize TiffSize(QIODevice& device);

// The picture (TIFF: its first page) fitted inside box as QvPicture::FitSize(stored, box, enlarge)
// gives, upright, in Format_RGB32 or, when it has transparency, Format_ARGB32. The device must
// allow seeking. Null when the file is damaged, its header asks for more than a bounded buffer, or
// box is empty. What is held while reading grows with the box's width times a few rows, plus one
// strip or tile of the file.
QImage Png(QIODevice& device, const QSize& box, bool enlarge);
QImage Tiff(QIODevice& device, const QSize& box, bool enlarge);

}  // namespace Decoder::Reduce
