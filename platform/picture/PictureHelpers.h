#pragma once
// The pool of picture helpers (quorvane-picture): every picture file from outside is decoded in one
// of them, never in the program's process. The program opens the file and hands the helper the open
// descriptor. A thread takes a helper for one request. A helper that passes its processor budget
// or memory limit, crashes or answers garbage is ended and its file remembered as unreadable
// (while it keeps its size and time), so no later showing pays again; one that makes no progress,
// or has not answered within the wall-clock bound, is ended and its file not blamed (a busy
// machine makes a picture late, never unreadable) unless that happens to it twice. Helpers start
// when first needed, grow with demand up to PoolSize() and go again once idle; they end with the
// program however it ends. The memory their decodes take together stays within one total.
#include <QSize>
#include <QString>
#include <sys/types.h>
#include <vector>

#include "platform/picture/PictureAnswer.h"

namespace PictureHelpers {

// A helper whose processor time has not moved for this long while the program waits for it
// (stopped, blocked, asleep) is ended; its file is not blamed.
inline constexpr int WatchdogMs = 10000;
// An idle helper is let go after this long: helpers hold memory only while pictures are shown.
inline constexpr int IdleMs = 30000;
// Every answer also has a wall-clock bound, far above what the largest ordinary picture costs on a
// busy machine (1.5 s of processor time, RequestCpuMs at most, for a helper below the window's
// priority that gets a tenth of a core on a loaded 2-core machine): a helper that has not answered
// within it (one that drips a byte now and then is never stalled) is ended, and its file is not
// blamed. The wait for memory to decode in (see MemoryTotalMB) has the same bound, and so has the
// answer after it.
inline constexpr int AnswerWallSeconds = 120;
// A file whose helper was ended twice in a run for want of progress or by the wall-clock bound
// is remembered (Failure::Stalled): a picture that deadlocks its decoder costs two bounds per run.
inline constexpr int StallsRemembered = 2;
// A helper that could not start is tried again after a pause that doubles from RetryFirstMs up to
// RetryMaxMs; meanwhile pictures show the type's picture, and nothing is remembered.
inline constexpr int RetryFirstMs = 250;
inline constexpr int RetryMaxMs = 30000;
// How long the helpers may take to end when they are let go before they are killed.
inline constexpr int StopMs = 200;

enum class Failure {
    Memory,       // the helper passed its memory limit
    Budget,       // the request used more than its processor time (PictureProtocol::RequestCpuMs)
    Crash,        // the helper ended by a signal without answering
    Garbage,      // the helper's answer did not fit the request
    NoHelper,     // the helper's program is missing or not executable (file names it)
    Slow,         // the helper used SlowCpuMs or more to find the file unreadable: remembered, never reported
    Stalled,      // the file's helper was ended StallsRemembered times for want of progress: remembered, never reported
    NoStart,      // a helper ended before it was ready (file names the program, detail how it ended)
    Unconfined,   // a helper could not confine itself (PictureProtocol::ExitUnconfined; file names the program)
    FilterOnly,   // a helper runs with its filter alone: the kernel refused its namespaces (file names the program)
};
// A file its helper used this much processor time to find unreadable is not tried again either.
inline constexpr quint32 SlowCpuMs = 100;

// The memory the helpers' decodes may take together above what each holds once ready: a quarter
// of the machine's (MemTotal in /proc/meminfo), at least MemoryFloorMB and at most MemoryCapMB.
// Every request holds PictureProtocol::FreeMB of it while its helper works, and one whose decode
// needs more (the helper says so before it allocates) holds what it needs: it waits while other
// decodes hold the rest, and is answered TooLarge (the type's picture; not the file's fault,
// nothing remembered or logged) when its need is above the total or the wait passes the bound.
inline constexpr int MemoryShare = 4;
inline constexpr int MemoryFloorMB = 1024;
inline constexpr int MemoryCapMB = 4096;
int MemoryTotalMB();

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
// without waiting for them (once the catalogue's first frame is on the screen, so that neither the
// tree nor the first pixels pay their start), every one below the window's priority (StripNice),
// from a thread that runs there too; any others start when needed, at the priority of the thread
// that asks, and idle ones go after IdleMs.
void Start();
// Lets every idle helper go and waits for it to end (and for a Start still starting them); forgets
// remembered failures, a hold and a helper that could not start. The program's end does it; tests
// do it to start afresh.
void Stop();

// The helpers running now, how many the program has started so far, and how many decodes have
// asked for memory beyond PictureProtocol::FreeMB so far (for tests).
std::vector<pid_t> Running();
int Starts();
int MemoryAsks();

// Told once per file and reason when a helper fails on a file (and once while the helper's program
// is missing; once per run when a helper cannot start or runs with its filter only, with detail
// saying how), on the thread that asked. Core installs the error log's writer here.
using FailureFn = void (*)(const QString& file, Failure why, const QString& detail);
void SetFailureReport(FailureFn report);

// Test runs only: bounds in place of the stated ones, so that a test of them waits seconds, not
// minutes (0: the stated one). Stop keeps them.
struct TestBounds {
    int answerWallMs = 0;    // AnswerWallSeconds
    int retryFirstMs = 0;    // RetryFirstMs
    int memoryTotalMB = 0;   // MemoryTotalMB()
    int budgetMs = 0;        // PictureProtocol::RequestCpuMs, as the program enforces it
};
void SetTestBounds(const TestBounds& bounds);

}  // namespace PictureHelpers
