// A picture helper's answer as the program reads it: the first four bytes choose the request (its
// kind, flags and box), the rest is what the helper sent. Whatever the bytes, a picture comes back
// no larger than the request allows, or none.
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/picture/PictureAnswer.h"

using namespace PictureProtocol;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const auto kind = Kind(Probe + data[0] % 3);
    const quint8 flags = data[1] & (Enlarge | Cache | MayDecode);
    const QSize box(1 + data[2] % 64, 1 + data[3] % 64);
    size_t at = 4;
    const auto read = [&](void* into, qsizetype n) {
        if (n < 0 || size_t(n) > size - at) return false;
        std::memcpy(into, data + at, size_t(n));
        at += size_t(n);
        return true;
    };
    PictureAnswer::Reply reply;
    if (PictureAnswer::Parse(read, kind, box, flags, reply) != PictureAnswer::Outcome::Read) return 0;
    const QSize limit = reply.cacheSide ? QSize(reply.cacheSide, reply.cacheSide) : box;
    if (reply.image.width() > limit.width() || reply.image.height() > limit.height()) abort();
    if (reply.cacheSide && (kind != Thumb || !(flags & Cache) || reply.cacheSide > CacheSide)) abort();
    if (reply.status == Ok && kind != Probe && reply.image.isNull()) abort();
    return 0;
}
