#pragma once
// The program's reading of a picture helper's answer. The helper runs decoders over outside files,
// so its answer is outside input too: every length is checked against what the program asked for
// before anything is allocated, and an answer that does not fit is garbage.
#include <QImage>
#include <QSize>
#include <functional>

#include "picturewire/PictureProtocol.h"

namespace PictureAnswer {

// Reads exactly n bytes into into; false when they do not come (the helper ended or took too long).
using ReadFn = std::function<bool(void* into, qsizetype n)>;
// Told the stored size the helper reported (empty when it could not tell) and the megabytes its
// decode needs, once it has said them. When needMB is above PictureProtocol::FreeMB the helper
// waits for a Grant, which this sends: it returns the megabytes granted (0: refused for now, and
// the answer is TooLarge).
using StageFn = std::function<quint32(const QSize& stored, quint32 needMB)>;

struct Reply {
    PictureProtocol::Status status = PictureProtocol::Unreadable;
    QImage image;
    int cacheSide = 0;
    QSize target;
    quint32 cpuMs = 0;
};

enum class Outcome {
    Read,      // a well-formed answer is in reply
    Broken,    // the bytes stopped coming
    Garbage,   // bytes came that no answer to the request may hold
};

// The answer to a request of kind for box (flags as sent), read with read.
Outcome Parse(const ReadFn& read, PictureProtocol::Kind kind, const QSize& box, quint8 flags, Reply& reply,
              const StageFn& stage = {});

}  // namespace PictureAnswer
