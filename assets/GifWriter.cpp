/*
 * Turns a QImage into a one-frame GIF89a byte stream. Encode converts the image to ARGB32, and
 * buildPalette maps every opaque colour to a table entry, keeping the last entry for transparency;
 * each pixel then becomes an entry index. lzw packs those indices into variable-width codes
 * through BitSink, and Encode wraps them in the header, colour table, optional graphic control
 * extension, image descriptor and 255-byte sub-blocks. Write hands the finished bytes to a
 * QSaveFile, so a failed encode or write leaves any file already at the path untouched.
 */
#include "assets/GifWriter.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// GIF codes are at most 12 bits wide, so codes run 0 to 4095, and lzw starts a fresh table once
// next reaches this.
constexpr int kMaxCodes = 4096;  // 12-bit codes

// The colour table, and the way back from a colour to its entry. When a transparent pixel is
// present, transparentIndex is the entry after all opaque colours, so it is at most 255 and fits
// the byte each pixel index takes.
struct Palette {
    std::vector<QRgb> colours;    // opaque colours, index = palette entry
    QHash<QRgb, int> indexOf;     // every opaque colour of the image -> entry
    int transparentIndex = -1;    // -1 when no pixel is transparent
};

// Alpha below 128 is the half-way cut: all such pixels share the transparent entry, whatever their
// colour.
bool isTransparent(QRgb px) { return qAlpha(px) < 128; }

// Forcing alpha to 255 makes one RGB seen with different alphas above the cut count as a single
// colour.
QRgb opaque(QRgb px) { return px | 0xff000000u; }

// Exact colours when they fit; otherwise a median cut: the box of colours with the widest
// spread along one channel is split at its pixel-weighted median, until the table is full, and
// each box becomes the pixel-weighted average of its colours.
Palette buildPalette(const QImage& img) {
    Palette pal;
    QHash<QRgb, int> counts;
    bool anyTransparent = false;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (isTransparent(line[x]))
                anyTransparent = true;
            else
                ++counts[opaque(line[x])];
        }
    }
    // One slot is held back for the transparent entry when any pixel needs it, so opaque colours
    // get 255 or 256 entries.
    const size_t limit = anyTransparent ? 255 : 256;
    std::vector<QRgb> keys(counts.keyBegin(), counts.keyEnd());
    std::sort(keys.begin(), keys.end());  // repeatable output whatever the hash order

    // For example, an icon with 40 opaque colours and some transparency gets entries 0..39 in
    // ascending QRgb order, and entry 40 for transparency.
    if (keys.size() <= limit) {
        pal.colours = keys;
        for (size_t i = 0; i < keys.size(); ++i)
            pal.indexOf.insert(keys[i], int(i));
    } else {
        using Channel = int (*)(QRgb);
        const Channel channels[3] = {qRed, qGreen, qBlue};
        struct Box { size_t begin, end; int spread, channel; };
        // A box is a range [begin, end) of keys; measure finds which of red, green and blue
        // spreads widest there. A box holding one colour has spread 0 on every channel, so it is
        // never split.
        auto measure = [&](size_t begin, size_t end) {
            Box b{begin, end, -1, 0};
            for (int c = 0; c < 3; ++c) {
                int lo = 255, hi = 0;
                for (size_t i = begin; i < end; ++i) {
                    lo = std::min(lo, channels[c](keys[i]));
                    hi = std::max(hi, channels[c](keys[i]));
                }
                if (hi - lo > b.spread) {
                    b.spread = hi - lo;
                    b.channel = c;
                }
            }
            return b;
        };
        std::vector<Box> boxes{measure(0, keys.size())};
        // Stops when the table is full or when no box has two distinct colours left.
        while (boxes.size() < limit) {
            auto widest = std::max_element(boxes.begin(), boxes.end(),
                                           [](const Box& a, const Box& b) { return a.spread < b.spread; });
            if (widest->spread <= 0)
                break;
            const Box b = *widest;
            const Channel ch = channels[b.channel];
            // Sorting only this box by the chosen channel, with ties broken by QRgb so the order
            // repeats, turns its colours into one run that a single index can split.
            std::sort(keys.begin() + long(b.begin), keys.begin() + long(b.end),
                      [ch](QRgb x, QRgb y) { return ch(x) != ch(y) ? ch(x) < ch(y) : x < y; });
            qint64 total = 0, run = 0;
            for (size_t i = b.begin; i < b.end; ++i)
                total += counts.value(keys[i]);
            // The cut stays within begin+1..end-1, so both halves keep a colour; only a box with
            // spread above 0, and so two or more keys, gets here. Example: keys with pixel counts
            // 1, 1 and 8 give a total of 10; run reaches 1, then 2, never half, so the cut lands
            // at begin+2 and the heavy colour gets a box of its own.
            size_t cut = b.begin + 1;
            for (size_t i = b.begin; i + 1 < b.end; ++i) {
                run += counts.value(keys[i]);
                cut = i + 1;
                if (2 * run >= total)
                    break;
            }
            *widest = measure(b.begin, cut);
            boxes.push_back(measure(cut, b.end));
        }
        // Every key of a box maps to that box's entry. The entry's colour is the count-weighted
        // mean, rounded to nearest by adding n/2 before dividing; n is never 0, since each box
        // holds a key that was counted at least once.
        for (const Box& b : boxes) {
            quint64 r = 0, g = 0, bl = 0, n = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                const quint64 w = quint64(counts.value(keys[i]));
                r += quint64(qRed(keys[i])) * w;
                g += quint64(qGreen(keys[i])) * w;
                bl += quint64(qBlue(keys[i])) * w;
                n += w;
                pal.indexOf.insert(keys[i], int(pal.colours.size()));
            }
            pal.colours.push_back(qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((bl + n / 2) / n)));
        }
    }
    // Black only fills the slot; GIF decoders leave pixels of the transparency index unpainted.
    if (anyTransparent) {
        pal.transparentIndex = int(pal.colours.size());
        pal.colours.push_back(qRgb(0, 0, 0));
    }
    return pal;
}

// Packs codes of varying width least significant bit first, the order GIF's LZW data uses. Fewer
// than 8 bits remain after each put and widths are at most 12, so the 32-bit accumulator never
// overflows.
class BitSink {
public:
    void put(int code, int width) {
        acc_ |= quint32(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes_.append(char(acc_ & 0xff));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    // Pads the last partial byte with zero bits.
    QByteArray finish() {
        if (bits_ > 0)
            bytes_.append(char(acc_ & 0xff));
        acc_ = 0;
        bits_ = 0;
        return bytes_;
    }

private:
    QByteArray bytes_;
    quint32 acc_ = 0;
    int bits_ = 0;
};

// Variable-length LZW as GIF decoders expect it: the code width grows when the entry just
// added needs one more bit (the decoder adds its entries one code later), and a clear code
// starts a fresh table when all 4096 codes are used.
QByteArray lzw(const std::vector<quint8>& pixels, int minCodeSize) {
    // With minCodeSize 2 the clear code is 4 and the end code 5; new entries start at 6 with 3-bit
    // codes, and adding entry 8 raises the width to 4.
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    BitSink out;
    std::unordered_map<quint32, int> table;
    table.reserve(kMaxCodes);
    int next = endCode + 1;
    int width = minCodeSize + 1;

    out.put(clearCode, width);
    // pixels must hold at least one index; Encode passes one per pixel of a non-null image.
    int prefix = pixels.front();
    for (size_t i = 1; i < pixels.size(); ++i) {
        const int c = pixels[i];
        // A table key is the prefix code (under 4096, so 12 bits) followed by the next 8-bit
        // index, within 20 bits.
        const quint32 key = (quint32(prefix) << 8) | quint32(c);
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.put(prefix, width);
        if (next < kMaxCodes) {
            table.emplace(key, next);
            if (next == (1 << width) && width < 12)
                ++width;
            ++next;
        } else {
            // With the table full, the prefix just written is followed by a clear code at the
            // 12-bit width, and the pair that did not fit gets no entry; c then starts the next
            // string against an empty table.
            out.put(clearCode, width);
            table.clear();
            next = endCode + 1;
            width = minCodeSize + 1;
        }
        prefix = c;
    }
    // The pending string, then the end code, close the stream.
    out.put(prefix, width);
    out.put(endCode, width);
    return out.finish();
}

// GIF stores 16-bit values low byte first.
void putWord(QByteArray& out, int v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

}  // namespace

namespace GifWriter {

QByteArray Encode(const QImage& image) {
    // The header and descriptor have 16-bit size fields, which cap each side at 65535.
    if (image.isNull() || image.width() > 0xffff || image.height() > 0xffff)
        return {};
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const Palette pal = buildPalette(img);

    // Picks the smallest power of two with room for every entry: 3 colours plus a transparent one
    // give tableBits 2, a four-entry table, and 256 entries give 8.
    int tableBits = 1;  // the table holds 2^tableBits entries, at least two
    while ((1 << tableBits) < int(pal.colours.size()))
        ++tableBits;
    // GIF allows no LZW minimum code size below 2, so a two-entry table still codes with 2.
    const int minCodeSize = std::max(2, tableBits);

    std::vector<quint8> pixels;
    pixels.reserve(size_t(img.width()) * size_t(img.height()));
    // Every opaque pixel's colour is in indexOf, because buildPalette mapped each colour it
    // counted.
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            pixels.push_back(quint8(isTransparent(line[x]) ? pal.transparentIndex
                                                           : pal.indexOf.value(opaque(line[x]))));
    }

    QByteArray out("GIF89a");
    putWord(out, img.width());
    putWord(out, img.height());
    // The low three bits hold tableBits - 1, since the table has 2^(field + 1) entries.
    out.append(char(0x80 | 0x70 | (tableBits - 1)));  // global table, 8-bit colour resolution
    out.append(char(pal.transparentIndex >= 0 ? pal.transparentIndex : 0));  // background
    out.append(char(0));                                                     // square pixels
    // Pads the table with black up to the 2^tableBits entries the header announces.
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QRgb c = i < int(pal.colours.size()) ? pal.colours[size_t(i)] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    if (pal.transparentIndex >= 0) {  // graphic control extension
        // Extension introducer, graphic control label and block size 4, written only when some
        // pixel is transparent.
        out.append("\x21\xF9\x04", 3);
        out.append(char(0x01));  // no disposal, transparency index present
        putWord(out, 0);         // no delay
        out.append(char(pal.transparentIndex));
        // Ends the extension's sub-blocks.
        out.append(char(0));
    }
    out.append(char(0x2C));  // image descriptor: the whole screen, not interlaced
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, img.width());
    putWord(out, img.height());
    // No local colour table and no interlace: the pixels use the global table.
    out.append(char(0));

    out.append(char(minCodeSize));
    const QByteArray data = lzw(pixels, minCodeSize);
    // Sends the image data in sub-blocks of at most 255 bytes, each led by its length; 600 bytes
    // of codes make blocks of 255, 255 and 90.
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - pos);
        out.append(char(n));
        out.append(data.constData() + pos, n);
    }
    // A zero-length sub-block ends the image data; the last byte is the file's trailer.
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

bool Write(const QImage& image, const QString& path) {
    const QByteArray bytes = Encode(image);
    if (bytes.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // On a short write the temporary file is thrown away, so path keeps what it held.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace GifWriter
