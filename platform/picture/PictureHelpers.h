#pragma once
// The pool of picture helpers (quorvane-picture): every picture file from outside is decoded in one
// of them, never in the program's process. The program opens the file and hands the helper the open
// descriptor. A helper serves one request and is ended: one that a hostile picture took over never
// sees another file, so its pixels and its answers go to that file alone. Spare helpers are started
// ahead in the background, so that a request seldom waits for a start. A helper that passes its
// processor budget or memory limit, crashes or answers garbage is ended and its file remembered as
// unreadable (while it keeps its size and time), so no later showing pays again; one that makes no
// progress, or has not answered within the wall-clock bound, is ended and its file not blamed (a
// busy machine makes a picture late, never unreadable) unless that happens to it twice. Helpers
// end with the program however it ends. The memory their decodes take together stays within one
// total, of which no one helper holds more than a share, or for long.
//
// What a helper taken over by a picture can still do to the program: use one request's processor
// budget (checked from /proc at least every quarter second, whatever the helper sends), hold one
// share of the memory total for the grant's bound, keep the thread that asked waiting until the
// answer's bound (never the window's thread for a busy helper: a busy tier answers "not now"),
// and answer its own file wrongly. It serves no other file, and the program's end does not wait
// for it.
#include <QSize>
#include <QString>
#include <atomic>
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
// blamed.
inline constexpr int AnswerWallSeconds = 120;
// A decode that holds a grant of memory (see MemoryTotalMB) answers within this wall-clock bound of
// the grant, far below AnswerWallSeconds (the largest ordinary picture takes 1.5 s of processor
// time): a helper that keeps the memory longer is ended and its file remembered at once
// (Failure::HeldMemory), so that no helper keeps memory the others wait for. A wait for memory has
// the same bound.
inline constexpr int GrantWallSeconds = 30;
// How long a request from a worker (never the window's own thread, which does not wait at all)
// waits for a helper of its tier while every one is busy; then it is answered "not now".
inline constexpr int QueueWaitMs = 5000;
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
    HeldMemory,   // the file's helper held a grant of memory until GrantWallSeconds passed (detail: the megabytes)
};
// A file its helper used this much processor time to find unreadable is not tried again either.
inline constexpr quint32 SlowCpuMs = 100;

// The memory the helpers' decodes may take together above what each holds once ready: a quarter
// of the machine's (MemTotal in /proc/meminfo), at least MemoryFloorMB and at most MemoryCapMB.
// Every request holds PictureProtocol::FreeMB of it while its helper works, and one whose decode
// needs more (the helper says so before it allocates) holds what it needs: it waits while other
// decodes hold the rest, and is answered TooLarge (the type's picture; not the file's fault,
// nothing remembered or logged) when its need is above what one grant may hold or the wait passes
// GrantWallSeconds. One grant holds at most a quarter of the total (GrantShare), and never less
// than GrantFloorMB (a 48 MP progressive JPEG needs about 290 MB): whatever one helper holds, the
// others' pictures keep most of the total.
inline constexpr int MemoryShare = 4;
inline constexpr int MemoryFloorMB = 1024;
inline constexpr int MemoryCapMB = 4096;
int MemoryTotalMB();
inline constexpr int GrantShare = 4;
inline constexpr int GrantFloorMB = 384;
int GrantMaxMB();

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
// A file that failed before, one that is not a regular file, or a helper's failure the file is to
// blame for gives Unreadable. "Not now" is TooLarge: every helper of the tier busy (the window's
// own thread never waits for one), no memory free, a helper that could not start or was late, or
// a request abandoned (see Abandonable); callers show the type's picture, and nothing is
// remembered of the file.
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

// Ends the hold and starts a spare helper for the window's requests, without waiting for it (once
// the catalogue's first frame is on the screen, so that neither the tree nor the first pixels pay
// its start), below the window's priority (StripNice), from a thread that runs there too; a spare
// takes the place of each one that served a request from then on. Any others start when needed, at
// the priority of the thread that asks, and idle ones go after IdleMs.
void Start();
// The strip's first request: spare helpers for cells cells in view (at most one per decoding
// thread) start now, below the window's priority, and a spare takes the place of each one that
// served a cell while requests of the strip are still to come: requests says how many it will ask
// in all (-1: not known), so that no spare is started that no request will take. The spares start
// with the first request that needs a helper. The strip's
// helpers start here, not at login: a catalogue whose strip is never shown starts none.
void StartStrip(int cells, int requests = -1);
// One of the requests StartStrip counted is done (asked or not: a cell from the program's own
// cache asks none).
void StripRequestDone();
// Lets every idle helper go and waits for it to end (and for a Start still starting them); forgets
// remembered failures, a hold, a helper that could not start, what was told and the spares wanted.
// A request that began before it tells nothing after it. The program's end does it; tests do it to
// start afresh.
void Stop();

// A request of the thread that holds one ends at once, its helper killed and nothing blamed, once
// ending is set and Abandon(ending) is called: the owner of worker threads (the strip's loader)
// ends their requests before it waits for them, so that the program's end never waits for a helper.
class Abandonable {
public:
    explicit Abandonable(const std::atomic<bool>& ending);
    ~Abandonable();
    Abandonable(const Abandonable&) = delete;
    Abandonable& operator=(const Abandonable&) = delete;

private:
    const std::atomic<bool>* m_before;
};
void Abandon(const std::atomic<bool>& ending);
// The program's end (its event loop's aboutToQuit, connected by Start): every request is
// abandoned as above and none is served until Stop, so that no thread the program waits for as it
// ends waits for a helper.
void EndAll();

// The helpers running now, how many the program has started so far, how many decodes have asked
// for memory beyond PictureProtocol::FreeMB so far, and the memory requests hold now (for tests).
std::vector<pid_t> Running();
int Starts();
int MemoryAsks();
int MemoryHeldMB();
// The helpers of the strip's tier running now, spares included (for tests).
int StripHelpers();
// What the helpers cost so far, for benchmarks and tests: requests by kind (Probe, Read, Thumb),
// helpers started (as spares, or for a request that found none), and spares ended without having
// served.
struct Costs {
    int asks[4] = {0, 0, 0, 0};
    int sparesStarted = 0;
    int ownStarts = 0;
    int sparesUnused = 0;
};
Costs CostsSoFar();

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
    int grantWallMs = 0;     // GrantWallSeconds
    int queueWaitMs = 0;     // QueueWaitMs
};
void SetTestBounds(const TestBounds& bounds);

}  // namespace PictureHelpers
