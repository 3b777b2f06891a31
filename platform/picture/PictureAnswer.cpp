/*
 * Reads one helper answer in order. First comes a Stage record, whose memory need may go to stage
 * for a grant. Then comes an Answer header, checked against the kind, box and flags asked,
 * followed by an optional reason that is read and dropped. Last, the pixel rows are read straight
 * into a QImage sized from that header. Broken means the bytes stopped, Garbage means any
 * mismatch, and Read means the reply is filled.
 */
#include "platform/picture/PictureAnswer.h"

namespace PictureAnswer {

using namespace PictureProtocol;

namespace {

// The formats an answer may carry: sized from width and height alone, no colour table.
int depthOf(std::int32_t format) {
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats) return 0;
    const auto f = QImage::Format(format);
    // Formats with a colour table are refused, and so is any depth outside 8 to 32 bits, since
    // only width, height and depth size the buffer.
    if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8) return 0;
    const int depth = QImage::toPixelFormat(f).bitsPerPixel();
    return depth >= 8 && depth <= 32 ? depth : 0;
}

bool within(int width, int height, const QSize& box) {
    return width >= 1 && height >= 1 && width <= box.width() && height <= box.height();
}

}  // namespace

Outcome Parse(const ReadFn& read, Kind kind, const QSize& box, quint8 flags, Reply& reply, const StageFn& stage) {
    Stage s;
    if (!read(&s, sizeof s)) return Outcome::Broken;
    if (s.magic != StageMagic || s.storedWidth < 0 || s.storedHeight < 0) return Outcome::Garbage;
    // A decode that needed a grant and got none is answered TooLarge, and only then.
    const bool asked = s.needMB > FreeMB;
    // Without a stage callback nothing is granted, so any need above FreeMB counts as refused.
    const quint32 granted = stage ? stage(QSize(s.storedWidth, s.storedHeight), s.needMB) : 0;
    const bool refused = asked && granted < s.needMB;

    Answer a;
    if (!read(&a, sizeof a)) return Outcome::Broken;
    if (a.magic != AnswerMagic || a.reasonBytes > MaxReasonBytes) return Outcome::Garbage;
    const bool thumb = kind == Thumb;
    const bool pixels = a.width != 0 || a.height != 0;
    // TooLarge must match a refusal exactly: a refused decode answering Ok, or TooLarge with no
    // refusal, is garbage.
    if ((a.status == TooLarge) != refused) return Outcome::Garbage;
    switch (a.status) {
        case Ok:
            if (pixels != (kind != Probe)) return Outcome::Garbage;
            break;
        case Unreadable:
            if (pixels) return Outcome::Garbage;
            break;
        case NeedsDecode:
            if (!thumb || (flags & MayDecode) || pixels) return Outcome::Garbage;
            break;
        case TooLarge:
            if (pixels || a.cacheSide != 0 || a.targetWidth != 0 || a.targetHeight != 0) return Outcome::Garbage;
            break;
        default:
            return Outcome::Garbage;
    }
    // A cell's picture fits its box; a thumbnail for the cache fits the cache's larger side.
    const bool cacheSide = a.cacheSide == CacheSide || a.cacheSide == CacheSide / 2;
    // A cache side, CacheSide or half of it, is allowed only on a Thumb request sent with the
    // Cache flag.
    if (a.cacheSide != 0 && (!thumb || !(flags & Cache) || !cacheSide)) return Outcome::Garbage;
    if (thumb && a.status != Unreadable && a.status != TooLarge && !within(a.targetWidth, a.targetHeight, box)) return Outcome::Garbage;
    if (!thumb && (a.targetWidth != 0 || a.targetHeight != 0)) return Outcome::Garbage;
    const QSize limit = a.cacheSide ? QSize(a.cacheSide, a.cacheSide) : box;
    int depth = 0;
    if (pixels) {
        depth = depthOf(a.format);
        if (!depth || !within(a.width, a.height, limit)) return Outcome::Garbage;
        // Rows are padded to 32 bits: width 10 at depth 24 is 240 bits, and (240 + 31) / 32 * 4 =
        // 32 bytes per line.
        if (qint64(a.bytesPerLine) != (qint64(a.width) * depth + 31) / 32 * 4) return Outcome::Garbage;
    }
    if (a.reasonBytes > 0) {
        char reason[MaxReasonBytes];
        if (!read(reason, a.reasonBytes)) return Outcome::Broken;
    }
    reply = Reply{};
    reply.status = Status(a.status);
    reply.cacheSide = a.cacheSide;
    reply.target = thumb ? QSize(a.targetWidth, a.targetHeight) : QSize();
    reply.cpuMs = a.cpuMs;
    if (pixels) {
        QImage image(a.width, a.height, QImage::Format(a.format));
        // The stride QImage picks must equal the one sent, so the rows can be read into bits() as
        // one block of sizeInBytes.
        if (image.isNull() || image.bytesPerLine() != a.bytesPerLine) return Outcome::Garbage;
        if (!read(image.bits(), image.sizeInBytes())) return Outcome::Broken;
        reply.image = image;
    }
    return Outcome::Read;
}

}  // namespace PictureAnswer
