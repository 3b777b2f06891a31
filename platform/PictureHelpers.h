#pragma once
// The pool of picture helpers (quorvane-picture): every picture file from outside is decoded in one
// of them, never in the program's process. The program opens the file and hands the helper the open
// descriptor. A thread takes a helper for one request. A helper that passes its processor budget
// or memory limit, crashes or answers garbage is ended and its file remembered as unreadable
// (while it keeps its size and time), so no later showing pays again; one that makes no progress
// at all is ended by a watchdog and its file not blamed: a busy machine makes a picture late,
// never unreadable. Helpers start when first needed, grow with demand up to PoolSize() and go
// again once idle; they end with the program however it ends.
#include <QSize>
#include <QString>
#include <sys/types.h>
#include <vector>

#include "platform/PictureAnswer.h"

namespace PictureHelpers {

// A helper whose processor time has not moved for this long while the program waits for it
// (stopped, blocked, asleep) is ended; its file is not blamed. There is no other clock.
inline constexpr int WatchdogMs = 10000;
// An idle helper is let go after this long: helpers hold memory only while pictures are shown.
inline constexpr int IdleMs = 30000;
// A helper that could not start is tried again after a pause that doubles from RetryFirstMs up to
// RetryMaxMs; meanwhile pictures show the type's picture, and nothing is remembered.
inline constexpr int RetryFirstMs = 250;
inline constexpr int RetryMaxMs = 30000;
// How long the helpers may take to end when they are let go before they are killed.
inline constexpr int StopMs = 200;

enum class Failure {
    Memory,     // the helper passed its memory limit
    Budget,     // the request used more than its processor time (PictureProtocol::RequestCpuMs)
    Crash,      // the helper ended without answering
    Garbage,    // the helper's answer did not fit the request
    NoHelper,   // the helper's program is missing or not executable (file names it)
    Slow,       // the helper used SlowCpuMs or more to find the file unreadable: remembered, never reported
};
// A file its helper used this much processor time to find unreadable is not tried again either.
inline constexpr quint32 SlowCpuMs = 100;

// The helper's program: QV_PICTURE_HELPER when set, else quorvane-picture beside the program file.
QString Program();
// How many helpers the pool may have: one for each of the strip's decoding threads (at their
// priority) and WindowHelpers at the window's priority.
inline constexpr int WindowHelpers = 2;
// The nice value of the strip's decoding threads and of the helpers that serve them: below the
// window's thread, which keeps 0.
inline constexpr int StripNice = 5;
int DecodingThreads();
int PoolSize();

// Asks a helper; a thread running below the window's priority is served by helpers below it too.
// A failure of the helper, a file that failed before, or one that is not a regular file gives
// Unreadable.
PictureAnswer::Reply Ask(PictureProtocol::Kind kind, const QString& file, const QSize& box, quint8 flags);

// Whether file (as it is now) failed before: a request for it is answered Unreadable at once.
bool Remembered(const QString& file);

// A helper for the window's requests stands idle with its start behind it: a request from the
// window's thread is answered without waiting for a helper to start.
bool WindowReady();

// Until Start (for HoldMaxMs at most), requests from threads other than the window's wait: the
// window built before its first paint (the catalogue's, at login) asks for its icons and pictures
// on workers and shows them when they come, and no helper's start takes the processor time that
// builds and paints it. The window's own thread is never held.
void Hold();
inline constexpr int HoldMaxMs = 10000;

// Starts a helper for the window's requests and one for each of the strip's decoding threads,
// without waiting for them (once the catalogue has painted, so that neither the tree nor the first
// pictures pay their start); any others start when needed, and idle ones go after IdleMs.
void Start();
// Lets every idle helper go and waits for it to end (and for a Start still starting them); forgets
// remembered failures, a hold and a helper that could not start. The program's end does it; tests
// do it to start afresh.
void Stop();

// The helpers running now, and how many the program has started so far (for tests).
std::vector<pid_t> Running();
int Starts();

// Told once per file and reason when a helper fails on a file (and once while the helper's program
// is missing), on the thread that asked. Core installs the error log's writer here.
using FailureFn = void (*)(const QString& file, Failure why);
void SetFailureReport(FailureFn report);

}  // namespace PictureHelpers
