#pragma once
// The ordinary pictures an office files, of office and camera sizes, written at test time (never
// stored): JPEG photos (baseline, progressive, with an EXIF thumbnail, turned by EXIF), a panorama,
// big PNGs (one interlaced), A4 scans as TIFF in every usual compression, a fax page, a multi-page
// TIFF, a BMP and a GIF. Each holds gradients and a few shapes, so that comparing pixels means
// something. Written row by row: making one never holds the whole picture.
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

struct PictureCase {
    QString name;     // also the file's name without its folder
    QString file;     // full path
    QSize stored;     // the size as shown upright
};

// Writes every picture of the table into folder (those already there are kept: a test program
// makes them once and every test of the run reuses them) and lists them. With large false, every
// side is a quarter as long: the same kinds of file, quick to read.
QList<PictureCase> MakePictureTable(const QString& folder, bool large = true);

namespace PictureTable {

// Row y of the test picture of size, 3 bytes (R, G, B) a pixel: gradients, a disc, a ring, a
// rectangle and a band of bars. variant shifts and changes the shapes (a multi-page file's pages).
void PatternRow(const QSize& size, int y, uchar* rgb, int variant = 0);
// The whole test picture, Format_RGB32.
QImage Pattern(const QSize& size, int variant = 0);
// Row y of a scanned text page in 1 bit a pixel, most significant bit first, 1 for black.
void PageRow(const QSize& size, int y, uchar* bits);

struct PngOptions {
    enum Kind { Rgb, Rgba, Grey, GreyAlpha, Palette, PaletteTransparent } kind = Rgb;
    int bits = 8;            // 16 for Rgb, Rgba, Grey and GreyAlpha; 1, 2, 4 or 8 for Grey and Palette
    bool interlaced = false;
    int level = 1;           // zlib's compression level
    QRgb flat = 0;           // a colour whose alpha is not 0: every pixel that colour, not the pattern
};
bool WritePng(const QString& file, const QSize& size, const PngOptions& options);

struct TiffOptions {
    // GreyAlpha: grey and unassociated alpha; Cmyk: inks whose plain conversion to RGB gives the
    // pattern (within 1), with black ink under the darker colours.
    enum Kind { Rgb, Rgba, Grey, Rgb16, Grey16, Palette, Bilevel, GreyAlpha, Rgba16, Cmyk } kind = Rgb;
    int greyBits = 8;        // Grey and GreyAlpha: 1, 2, 4, 8 or 16 bits a sample
    int compression = 1;     // COMPRESSION_NONE, _LZW, _ADOBE_DEFLATE, _JPEG, _CCITTFAX4, _PACKBITS
    int orientation = 1;     // the tag; the rows stored are the pattern's whatever it says
    int pages = 1;           // pages after the first hold other pictures (variant 1, 2, ...)
    int rowsPerStrip = 32;   // 0: the whole page in one strip
    QSize tile;              // tiled when not empty
    bool planarSeparate = false;
    QRgb flat = 0;           // a colour whose alpha is not 0: every pixel of every page that colour
};
// size is the stored size (before the orientation is applied).
bool WriteTiff(const QString& file, const QSize& size, const TiffOptions& options);
// The first page of the Grey, GreyAlpha and Cmyk kinds as its samples mean, Format_ARGB32, as
// stored (before the orientation): what a reader must show where Qt's own reads such a file
// otherwise (libtiff's RGBA reader takes the alpha of a grey picture below 8 bits for pixels).
QImage StoredTiff(const QSize& size, const TiffOptions& options);

// A JPEG of the pattern, written by libjpeg row by row; exifOrientation 1 to 8 and
// exifThumbnail add an EXIF block (a 160 x 120 thumbnail with it).
bool WriteJpeg(const QString& file, const QSize& size, bool progressive, int exifOrientation = 0,
               bool exifThumbnail = false);
// A 24-bit BMP and a 256-colour GIF (the program's own GIF writer) of the pattern.
bool WriteBmp(const QString& file, const QSize& size);
bool WriteGif(const QString& file, const QSize& size);

}  // namespace PictureTable
