#pragma once
// What the program and its picture helper (quorvane-picture) say to each other, and the rules
// both sides share. The helper decodes every picture file from outside in a process of its own
// with hard limits and a seccomp filter: it opens no path. The program opens the picture (and the
// thumbnail-cache files that may hold it) and hands the open descriptors over the socket that is
// the helper's standard input and output.
//
// Request: Request as laid out below, sent in one message with the descriptors (SCM_RIGHTS): the
//          picture, then the cache's normal and large thumbnail files that exist (CacheNormal,
//          CacheLarge in caches). Then textBytes bytes: with Cache, the picture's URI, a newline
//          and its modification time as the cache records them; in test runs only, a NUL and the
//          file's name follow (see decoder/main.cpp's faults).
// Ready:   once, when the helper has confined itself: a Ready.
// Answer:  a Stage once the helper knows the picture's stored size (0 x 0 when it never learns
//          it). When the Stage's needMB is above FreeMB the helper then waits for a Grant from the
//          program before it decodes (the helpers' memory together is the program's to share);
//          a Grant of 0 MB is answered TooLarge without decoding. Then an Answer, then
//          reasonBytes bytes of text, then bytesPerLine * height bytes of pixels.
#include <QSize>
#include <QtGlobal>
#include <cstdint>

namespace QvPicture {

// Media and picture files come from outside: no decode may allocate more than this (megabytes).
inline constexpr int AllocationLimitMB = 256;

// The size a picture of size picture takes inside box, keeping its aspect ratio; a picture smaller
// than the box is enlarged only when enlarge is set. Empty when either is empty.
inline QSize FitSize(const QSize& picture, const QSize& box, bool enlarge) {
    if (picture.isEmpty() || box.isEmpty()) return {};
    if (!enlarge && picture.width() <= box.width() && picture.height() <= box.height()) return picture;
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace QvPicture

namespace PictureProtocol {

inline constexpr std::uint32_t RequestMagic = 0x52505651;   // "QVPR"
inline constexpr std::uint32_t StageMagic = 0x53505651;     // "QVPS"
inline constexpr std::uint32_t AnswerMagic = 0x41505651;    // "QVPA"
inline constexpr std::uint32_t ReadyMagic = 0x59505651;     // "QVPY": the helper has set its limits
inline constexpr std::uint32_t GrantMagic = 0x47505651;     // "QVPG"

enum Kind : std::uint8_t {
    Probe = 1,   // whether the file's header promises a picture that may be decoded; no pixels
    Read = 2,    // the picture fitted inside the box
    Thumb = 3,   // a strip cell's picture: the desktop's cache, the camera's thumbnail, or decoded
};
enum Flag : std::uint8_t {
    Enlarge = 1,
    Cache = 2,       // Thumb: look in the desktop's thumbnail cache, and say what to put there
    MayDecode = 4,   // Thumb: decode the picture when neither the cache nor the camera has it
};
enum Status : std::uint8_t {
    Ok = 0,
    Unreadable = 1,   // missing, not a picture, refused before decoding, or the decoder gave up
    NeedsDecode = 2,  // Thumb without MayDecode: only a decode of the whole picture would do
    TooLarge = 3,     // the program granted no memory for the decode now: not the file's fault
};

// How the helper is confined, said in its Ready.
enum Confinement : std::uint8_t {
    Whole = 0,        // its own user, mount, network and IPC namespaces, an empty root, the filter
    FilterOnly = 1,   // the kernel refused the namespaces: the filter alone
};

// Processor time, counted exactly for each request (a processor-time timer armed as the request
// starts): a request that uses more than RequestCpuMs ends its helper with SIGXCPU. The largest
// ordinary pictures (a 600 dpi A4 LZW scan, a 48 MP progressive JPEG) take about 1.5 s here.
inline constexpr int RequestCpuMs = 8000;
// LifetimeCpuSeconds (RLIMIT_CPU) ends a helper whatever it does. The program lets a helper go
// once it has used RetireCpuMs, so that limit is a backstop, never reached by a request.
inline constexpr int LifetimeCpuSeconds = 120;
inline constexpr std::uint32_t RetireCpuMs = LifetimeCpuSeconds * 1000 - 2 * RequestCpuMs;
static_assert(RetireCpuMs + RequestCpuMs < LifetimeCpuSeconds * 1000);
// The address space a decode may use above what the helper holds once its readers are loaded:
// a 48 MP progressive JPEG's coefficient buffers (about 300 MB) with room to spare.
inline constexpr int HeadroomMB = 768;
// A helper that runs out of memory where no decoder could recover ends with this status.
inline constexpr int ExitLimit = 3;
// A helper that was sent what no program sends ends with this status.
inline constexpr int ExitBadRequest = 4;
// A helper that could not confine itself (a thread left unfiltered, the filter refused) ends with
// this status before it is ready, and serves nothing: not any file's fault.
inline constexpr int ExitUnconfined = 5;
// A decode that needs no more than this (megabytes) does not ask for a Grant.
inline constexpr std::uint32_t FreeMB = 64;

// The descriptors that come with a request: the picture always, then these that are set.
enum CacheFile : std::uint8_t {
    CacheNormal = 1,   // the cache's thumbnail file of the normal size
    CacheLarge = 2,    // of the large size
};
inline constexpr int MaxDescriptors = 3;
// The longest text a request carries (a URI, a time, a test's file name).
inline constexpr std::uint32_t MaxTextBytes = 8192;
inline constexpr std::uint32_t MaxReasonBytes = 256;
// The largest box the program asks for: a screen, and a texture brush.
inline constexpr int MaxBoxSide = 8192;
// The sides of the desktop cache's thumbnails go up to this: a Thumb answer that is to be cached
// may be this large whatever the cell's size.
inline constexpr int CacheSide = 256;

struct Request {
    std::uint32_t magic = RequestMagic;
    std::uint8_t kind = Read;
    std::uint8_t flags = 0;
    std::uint8_t caches = 0;   // CacheFile: which cache files' descriptors follow the picture's
    std::uint8_t reserved = 0;
    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;
    std::uint32_t textBytes = 0;
};
static_assert(sizeof(Request) == 20);

struct Ready {
    std::uint32_t magic = ReadyMagic;
    std::uint32_t startCpuMs = 0;   // the processor time the helper used to get ready
    std::uint8_t confinement = Whole;
    std::uint8_t reserved[3] = {};
};
static_assert(sizeof(Ready) == 12);

struct Stage {
    std::uint32_t magic = StageMagic;
    std::int32_t storedWidth = 0;
    std::int32_t storedHeight = 0;
    std::uint32_t needMB = 0;   // what the decode will allocate at most, estimated from the header
};
static_assert(sizeof(Stage) == 16);

// The program's answer to a Stage whose needMB is above FreeMB.
struct Grant {
    std::uint32_t magic = GrantMagic;
    std::uint32_t grantMB = 0;   // 0: refused for now (TooLarge)
};
static_assert(sizeof(Grant) == 8);

struct Answer {
    std::uint32_t magic = AnswerMagic;
    std::uint8_t status = Unreadable;
    std::uint8_t reserved[3] = {};
    // Thumb: the side of the cache's thumbnail the pixels are (to be written there, then fitted
    // to target); 0 when the pixels are the cell's picture itself.
    std::int32_t cacheSide = 0;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t format = 0;   // a QImage::Format without a colour table
    std::uint32_t cpuMs = 0;   // the helper's processor time so far, this request's included
    std::uint32_t reasonBytes = 0;
};
static_assert(sizeof(Answer) == 44);

}  // namespace PictureProtocol
