// PNG and TIFF files as the picture helper's reducing readers take them, from a descriptor: any
// bytes give an image fitted to the box the size readers promised, or nothing. A picture that
// claims more than MaxPixels is only sized: decoding one whole takes seconds here (the helper's
// processor budget bounds it there), and the tests read the hostile ones of that size whole.
#include <QBuffer>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

#include "decoder/Reduce.h"
#include "picturewire/PictureProtocol.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

constexpr qint64 MaxPixels = 4'000'000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize pngSize = Decoder::Reduce::PngSize(buffer);
    const QSize tiffSize = Decoder::Reduce::TiffSize(buffer);
    if (buffer.pos() != 0) abort();
    const auto pixels = [](const QSize& s) { return qint64(s.width()) * s.height(); };
    if (pixels(pngSize) > MaxPixels || pixels(tiffSize) > MaxPixels) return 0;
    for (const QSize box : {QSize(48, 32), QSize(7, 300)}) {
        const auto check = [&](const QImage& image, const QSize& stored) {
            if (image.isNull()) return;
            if (image.size() != QvPicture::FitSize(stored, box, false)) abort();
            if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) abort();
        };
        buffer.seek(0);
        check(Decoder::Reduce::Png(buffer, box, false), pngSize);
        buffer.seek(0);
        check(Decoder::Reduce::Tiff(buffer, box, false), tiffSize);
    }
    return 0;
}
