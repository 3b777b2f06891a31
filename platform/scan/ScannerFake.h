#pragma once
// A scanning device for tests and benchmarks: pages of plain colour in the size and kind asked
// for, a feeder that runs empty, failures on demand and, when stepped, lines handed over only
// as the test gives them, so a test can look at a scan in the middle of a page without timing.
#include <QMutex>
#include <QRgb>
#include <QWaitCondition>
#include <atomic>
#include <memory>

#include "platform/scan/ScannerDevice.h"

namespace Scan {

struct FakeState {
    QStringList sources = {QStringLiteral("Fake Scanner")};
    int feederPages = 3;                  // pages in the feeder; a flatbed scan gives one
    int width = 48, height = 32;          // pixels of a page
    Frame::Kind kind = Frame::Rgb;        // with pixel type -1
    int depth = 8;
    bool separateFrames = false;          // colour as red, green and blue frames
    bool unknownLength = false;           // lines -1, as a hand scanner reports
    Status openStatus = Good;
    int failAfterPages = -1;              // Start of the page after this many fails
    Status failStatus = IoError;
    bool stepped = false;                 // Read waits for Give()
    // A backend that does not return from starting the first frame: until its own cancel
    // (Interrupt), or, deaf to that, until Release().
    enum Hold { NoHold, UntilCancel, UntilReleased };
    Hold startHold = NoHold;

    // What the last Open received.
    int openedIndex = -1;
    Settings opened;
    int opens = 0;

    // Lets a stepped Read hand over n more lines.
    void Give(int lines);
    // Lets a held Start return.
    void Release();
    // A Start is held inside the backend now.
    bool Held();
    // The colour of page n (from 1) in a colour scan.
    static QRgb Colour(int n);

    QMutex lock;
    QWaitCondition more;
    int granted = 0;
    bool interrupted = false;
    bool held = false;
    bool released = false;
    std::atomic<int> devices{0};          // fake devices alive (a worker left behind keeps one)
};

class FakeDevice final : public Device {
public:
    explicit FakeDevice(std::shared_ptr<FakeState> state) : m_s(std::move(state)) { ++m_s->devices; }
    ~FakeDevice() override { --m_s->devices; }
    QStringList Sources() override { return m_s->sources; }
    Status Open(int index, const Settings& s) override;
    Status Start(Frame& f) override;
    Status Read(unsigned char* buf, int max, int& len) override;
    void Cancel() override {}
    void Close() override {}
    void Interrupt() override;
    QString StatusText(Status s) override;
    int Resolution() const override { return m_dpi; }

private:
    std::shared_ptr<FakeState> m_s;
    Settings m_set;
    Frame m_frame;
    int m_page = 0;       // pages started
    int m_frameNo = 0;    // frame of the page
    int m_line = 0;       // lines of the frame handed over
    int m_dpi = 0;
};

// Installs fake devices sharing one state for as long as it lives; the SANE seam comes back after.
class FakeScanner {
public:
    FakeScanner();
    ~FakeScanner();
    std::shared_ptr<FakeState> state = std::make_shared<FakeState>();
};

}  // namespace Scan
