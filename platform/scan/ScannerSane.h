#pragma once
// SANE devices: a listing through sane_get_devices, the settings mapped onto the device's
// options, frames read with sane_start and sane_read.
#include <QMutex>
#include <QStringList>

#include "platform/scan/ScannerDevice.h"

namespace Scan {

class SaneDevice final : public Device {
public:
    SaneDevice();
    ~SaneDevice() override;

    QStringList Sources() override;
    Status Open(int index, const Settings& s) override;
    Status Start(Frame& f) override;
    Status Read(unsigned char* buf, int max, int& len) override;
    void Cancel() override;
    void Close() override;
    // sane_cancel, which SANE allows at any time, even from a signal handler.
    void Interrupt() override;
    QString StatusText(Status s) override;
    int Resolution() const override { return m_resolution; }

    // The value of the open device's option `name` as text ("" when absent or inactive); a
    // fixed-point number as a decimal. Tests read the settings back with it.
    QString OptionText(const char* name) const;

private:
    void apply(const Settings& s);
    QStringList m_names;   // device names of the last listing
    void* m_handle = nullptr;
    // Guards the handle between the worker, which opens and closes it, and Interrupt.
    QMutex m_handleLock;
    int m_resolution = 0;
};

}  // namespace Scan
