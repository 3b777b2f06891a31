#pragma once
// The copy window: copies one media file with a progress bar and closes itself. The caller sets
// CopyMode and the path variables its mode reads (ModHeader), then calls FrmMediaCopy::Run().
//
//   mode  source                              target
//   1     MediaPath                           TempDir + MediaFileName     (open a stored file)
//   2     MediaPath                           ServerMediaPath + MediaFileName (file a pending media)
//   3     MediaPath                           TempDir + MediaNewName      (take a picked file in)
//   4, 6  ServerMediaPath + MediaFileName     MediaPath                   (save out a stored file)
//   5, 7  TempDir + MediaFileName             MediaPath                   (save out an extracted copy)
//   any other mode copies nothing.
//
// An existing target is never overwritten. Modes 1 and 3 then leave the earlier working copy to
// be used; mode 2 reports nothing (the save it is a step of does); every other refusal or
// failure writes an error-log row, and in modes 4 to 7 (a path the user picked) the user is
// told the file was not saved.
#include <QElapsedTimer>
#include <QList>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include "platform/widgets/Forms.h"

class FrmMediaCopy : public QvForm {
    Q_OBJECT
public:
    QProgressBar* ProgressBar = nullptr;   // percent, 0 to 100
    QTimer* Timer1 = nullptr;              // starts the copy once the window is on screen

    enum class Outcome {
        None,            // no copy asked for (mode outside 1 to 7)
        Copied,
        TargetExists,    // refused: nothing written, the existing file unchanged
        SourceMissing,
        BadName,         // a stored name that is not a bare file name, or a path with a NUL
        Failed,          // the source could not be read or the target not written (see LastError)
    };

    FrmMediaCopy();

    // Performs the copy CopyMode asks for and returns true only when a new target file now holds
    // the source's bytes. Production shows the window modally and copies from its timer; with
    // waits turned off (tests) it copies at once, without a modal loop or timers. Either way
    // the window is unloaded when this returns.
    static bool Run();

    // Runs SubNewMedia the first time the window is active.
    void Form_Activate();
    // Picks source and target by CopyMode, copies, reports a failure and unloads the window.
    bool SubNewMedia();
    // Copies Source to a new file Target. False (and nothing left at Target) when the copy was
    // not made; an existing Target is left as it was. Reports nothing itself.
    bool CopyFile(const QString& Source, const QString& Target);

    // The bar's value advances as if the file were copied 1024 bytes at a time: after the chunk
    // that ends at byte p of n it is 100 - floor((n - p) * 100 / n). The copy itself moves much
    // larger blocks; the bar is set only when its value changes.
    static constexpr qint64 ProgressStep = 1024;
    static constexpr qint64 BlockSize = qint64(4) << 20;
    // Copy inside the kernel where the file systems allow it (falls back by itself otherwise);
    // tests turn it off to run the read-and-write path.
    static inline bool KernelCopy = true;

    // The values the bar was set to during the last CopyFile, in order (0 at the end included
    // when the bar had moved). Cleared by every CopyFile.
    static inline QList<int> ProgressValues;
    static inline Outcome LastOutcome = Outcome::None;
    static inline QString LastError;   // the system's reason for Outcome::Failed
    static inline int LastErrno = 0;   // its errno, when the system gave one (ENOSPC: a full disk)

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SetProgress(int value);
    void Report(int mode);   // error log, and the user for modes 4 to 7
    static constexpr qint64 EventInterval = 50;   // ms between rounds of events while copying
    QElapsedTimer sinceEvents;
    bool activated = false;
    static inline bool lastCopied = false;
};
