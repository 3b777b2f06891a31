// Frames a scanning device sends, written into a page: any frame parameters and any bytes
// either become a page of the size the frames describe, decoded back whole, or are refused, and
// nothing is sized from the device's figures before they are checked.
//
// Input layout: byte 0, flags (bit 0: colour as separate red, green and blue frames; bit 1:
// length unknown, as a hand scanner reports); byte 1, the depth (1, 8 or 16 by its value modulo
// 3) and, for one frame, gray or colour (by its value divided by 3, odd is colour); bytes 2-5,
// 6-9 and 10-13, pixels a line, bytes a line and lines, little-endian with the top bit cleared;
// the rest, the frames' bytes, split evenly between the frames and handed over in pieces of 1, 2,
// 3, ... bytes.
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/scan/PageBuffer.h"

namespace {

int field(const uint8_t* p) { return int((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) & 0x7FFFFFFFu); }

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Scan;
    if (size < 14) return 0;
    const bool separate = data[0] & 1;
    const bool unknownLength = data[0] & 2;
    static const int depths[] = {1, 8, 16};
    Frame f;
    f.depth = depths[data[1] % 3];
    f.kind = (data[1] / 3) % 2 ? Frame::Rgb : Frame::Gray;
    f.pixelsPerLine = field(data + 2);
    f.bytesPerLine = field(data + 6);
    f.lines = unknownLength ? -1 : field(data + 10);
    const uint8_t* bytes = data + 14;
    const size_t length = size - 14;

    PageBuffer buffer(folder().path());
    const QString dir = buffer.Folder();
    if (dir.isEmpty()) abort();
    const int frames = separate ? 3 : 1;
    Page page;
    {
        PageSink sink(dir + QStringLiteral("/page.raw"), 300);
        for (int i = 0; i < frames; ++i) {
            if (separate) f.kind = i == 0 ? Frame::Red : i == 1 ? Frame::Green : Frame::Blue;
            f.last = i == frames - 1;
            if (!sink.Begin(f)) return 0;
            const size_t from = length * size_t(i) / size_t(frames), to = length * size_t(i + 1) / size_t(frames);
            for (size_t at = from, piece = 1; at < to; at += piece, ++piece)
                if (!sink.Write(bytes + at, int(std::min(piece, to - at)))) return 0;
            if (!sink.EndFrame()) return 0;
        }
        page = sink.Finish();
        if (page.file.isEmpty()) return 0;
    }
    if (page.width > MaxPageSide || page.height > MaxPageSide || qint64(page.width) * page.height > MaxPagePixels) abort();
    buffer.Append(page);
    const QImage img = buffer.Image(1);
    if (img.isNull() || img.width() != page.width || img.height() != page.height) abort();
    return 0;
}
