#pragma once
// What the scanner control needs of a scanning device, shaped after SANE: list the devices, open
// one with the wanted settings, then frames of pages read in pieces. The SANE implementation
// (ScannerSane) drives real devices; the fake (ScannerFake) stands in for them in tests. The seam
// below decides which one a new scanner control gets.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Scan {

// Outcomes, numbered as SANE numbers them so that its texts stay meaningful.
enum Status : int {
    Good = 0, Unsupported = 1, Cancelled = 2, DeviceBusy = 3, Inval = 4, Eof = 5, Jammed = 6,
    NoDocs = 7, CoverOpen = 8, IoError = 9, NoMem = 10, AccessDenied = 11,
};

// The wishes the scanner control passes on when it opens a device.
struct Settings {
    bool duplex = false;
    bool feeder = false;
    int resolution = 0;    // dots per inch; 0 leaves the device's own
    int pixelType = -1;    // -1 leaves the mode; 0 gray, 1 black and white, 2 colour
    // Capture area in inches; all four zero keeps the device's default.
    double left = 0, top = 0, width = 0, height = 0;
};

// One frame as the device describes it before sending it (SANE_Parameters).
struct Frame {
    enum Kind { Gray, Rgb, Red, Green, Blue };
    Kind kind = Gray;
    bool last = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = -1;    // -1: not known until the frame ends (hand scanners)
    int depth = 8;     // 1, 8 or 16 bits per sample
};

// Called from one thread at a time: the listing from the window's thread while no scan runs,
// everything else from the scanner control's worker. Interrupt alone may be called from any
// thread at any time.
class Device {
public:
    virtual ~Device() = default;
    // The devices present now (read afresh at each call).
    virtual QStringList Sources() = 0;
    // Opens source `index` of the last listing and applies the settings it can.
    virtual Status Open(int index, const Settings& s) = 0;
    // Starts the next frame; NoDocs when the feeder is empty.
    virtual Status Start(Frame& f) = 0;
    // Up to max bytes of the frame; Eof once it has all been read.
    virtual Status Read(unsigned char* buf, int max, int& len) = 0;
    // Ends the page run (sane_cancel), then releases the device.
    virtual void Cancel() = 0;
    virtual void Close() = 0;
    // The device's own cancel, at once, from any thread: a Start or Read waiting inside the
    // device returns (Cancelled). Does nothing while no device is open.
    virtual void Interrupt() = 0;
    // The device's text for an outcome (sane_strstatus).
    virtual QString StatusText(Status s) = 0;
    // The resolution actually set by the last Open (0 when unknown).
    virtual int Resolution() const = 0;
};

// The seam: production gets the SANE implementation; tests and benchmarks install a factory.
using Factory = std::function<std::unique_ptr<Device>()>;
void Install(Factory f);   // an empty factory restores SANE
std::unique_ptr<Device> CreateDevice();

}  // namespace Scan
