#pragma once
// The pool of picture helpers (quorvane-picture): every picture file from outside is decoded in one
// of them, never in the program's process. A thread takes a helper for one request; a helper that
// passes its deadline, crashes, passes its own limits or answers garbage is killed and replaced,
// and its file is remembered as unreadable (while it keeps its size and time) so no later showing
// pays again.
#include <QSize>
#include <QString>

#include "platform/PictureAnswer.h"

namespace PictureHelpers {

// The wall-clock deadline of a request: HeaderMs for the helper to report the picture's stored size
// from its header, then BaseMs plus a millisecond for every PixelsPerMs stored pixels, at most
// CapMs, all counted from the request's start. Well under a second including killing the helper.
inline constexpr int HeaderMs = 200;
inline constexpr int BaseMs = 200;
inline constexpr qint64 PixelsPerMs = 40'000;
inline constexpr int CapMs = 600;
// How long a new helper may take to set itself up (outside any request's deadline).
inline constexpr int StartMs = 5000;
// How long the helpers may take to end when they are let go before they are killed.
inline constexpr int StopMs = 200;

enum class Failure {
    Limit,      // the helper passed its memory or processor limit
    Crash,      // the helper ended without answering
    Deadline,   // the helper passed the request's deadline and was killed
    Garbage,    // the helper's answer did not fit the request
    NoHelper,   // no helper could be started (file names the helper's program)
    Slow,       // the helper gave the file up as unreadable after SlowMs or more: remembered, never reported
};
// A file its helper took this long to find unreadable is not tried again either.
inline constexpr int SlowMs = 100;

// The helper's program: QV_PICTURE_HELPER when set, else quorvane-picture beside the program file.
QString Program();
// How many helpers the pool keeps: the strip's decoding threads and one for the window's thread.
int DecodingThreads();
int PoolSize();

// Asks a helper. A failure of the helper, or a file that failed before, gives Unreadable.
PictureAnswer::Reply Ask(PictureProtocol::Kind kind, const QString& file, const QSize& box, quint8 flags);

// Whether file (as it is now) failed before: a request for it is answered Unreadable at once.
bool Remembered(const QString& file);

// Starts the helpers that are missing, without waiting for them (after the login, so the first
// strip does not pay their start).
void Start();
// Lets every idle helper go and waits for it to end; forgets remembered failures and a helper that
// could not start. The program's end does it; tests do it to start afresh.
void Stop();

// Told once per file and reason when a helper fails on a file (and once when none can start), on
// the thread that asked. Core installs the error log's writer here.
using FailureFn = void (*)(const QString& file, Failure why);
void SetFailureReport(FailureFn report);

}  // namespace PictureHelpers
