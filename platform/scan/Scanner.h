#pragma once
// The scanner control: sources, scan settings, a page buffer on disk with one page shown, and
// multi-page PDF and TIFF files of the buffer. Pages start at 1, sources at 0.
//
// Acquire returns at once: the device is driven on a worker thread and every page read arrives
// by queued signal (PageAcquired, after it has become the current page). Progress reports the
// page being read and the share of it read; CancelScan stops the scan at once through the
// device's own cancel, keeping the complete pages and dropping a half-read one. Destroying the
// control cancels a scan and removes the buffer's files without waiting for the device: a device
// that does not return keeps only the worker, which ends (and lets the device go) in its own time
// and hands nothing more over.
#include <QImage>
#include <QWidget>
#include <memory>
#include <thread>

#include "platform/scan/PageBuffer.h"
#include "platform/scan/PageWriter.h"
#include "platform/scan/ScannerDevice.h"

class Scanner : public QWidget {
    Q_OBJECT
public:
    explicit Scanner(QWidget* parent = nullptr);
    ~Scanner() override;

    // The folder the buffer's private folder is made in (the working folder). Set before a scan.
    void setWorkFolder(const QString& folder);

    // ---- sources: read afresh by SourceCount, named by SourceName from that reading
    int SourceCount();
    QString SourceName(int index) const;
    void SelectSource(int index) { m_source = index; }
    int SelectedSource() const { return m_source; }

    // ---- settings for the next Acquire
    // No SANE device has a dialog of its own: the flag is kept and shows nothing.
    bool DeviceDialog = false;
    bool Duplex = false;
    bool Feeder = false;
    int Resolution = 0;     // 0: the device's own
    int PixelType = -1;
    void CaptureArea(double left, double top, double width, double height);
    // Set: the next Acquire empties the buffer before its first page.
    bool ClearBuffer = false;
    const Scan::Settings& Settings() const { return m_settings; }

    // Starts a scan of the selected source; false (nothing started) while one runs.
    bool Acquire();
    bool Busy() const { return m_job != nullptr; }
    void CancelScan();

    // ---- the buffer and the shown page
    int PageCount() const { return m_buffer ? m_buffer->Count() : 0; }
    int CurrentPage() const { return m_current; }
    int Width() const { return m_shown.width(); }
    int Height() const { return m_shown.height(); }
    // A page outside the buffer changes nothing.
    void ShowPage(int n);
    // The page leaves the buffer with its file. Another page stays shown; the shown page
    // deleted leaves none shown (current page 0) until ShowPage.
    void DeletePage(int n);
    const QImage& ShownImage() const { return m_shown; }
    // The shown page's resolution; 0 with none shown.
    int ShownDpi() const { return m_current > 0 && m_buffer ? m_buffer->At(m_current).dpi : 0; }
    // The shown page's file rewritten from image (a new file, then a rename), and shown.
    bool ReplaceShownPage(const QImage& image);
    QString BufferFolder() const;
    const Scan::PageBuffer* Buffer() const { return m_buffer.get(); }

    // ---- saving the buffer
    int ViewMode = 5;
    int TiffCompression = Scan::TiffLzw;
    // One file holds every page whatever `singleFile` says (the hand-off relies on it); the
    // third argument is passed on unread. True when the file was written.
    bool SaveBufferAsPDF(const QString& path, bool singleFile, int how, const Scan::PageProgress& progress = {});
    bool SaveBufferAsTIFF(const QString& path, bool singleFile, int how, const Scan::PageProgress& progress = {});

signals:
    void PageAcquired();
    void Progress(int page, int percent);
    // A failed open, start or read: the device's status text.
    void Failed(const QString& status);
    void Finished();
    // Another page (or none) is shown.
    void PageShown();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct Job;
    static void run(const std::shared_ptr<Job>& job, Scan::Settings s, int source, QString folder, int serial);
    void pageRead(const Scan::Page& p);
    void finished();
    // Shared with a running worker, which may outlive the control.
    std::shared_ptr<Scan::Device> m_device;
    std::unique_ptr<Scan::PageBuffer> m_buffer;
    QString m_workFolder;
    Scan::Settings m_settings;
    int m_source = -1;
    int m_current = 0;
    int m_serial = 0;   // scans so far, for unique page file names
    QImage m_shown;
    QStringList m_sources;
    std::shared_ptr<Job> m_job;   // the running scan
    std::thread m_thread;
};
