#pragma once
// The repair window: small and modeless, shown while the archive's care repairs a damaged file
// after the program's windows are up. It says that the archive is damaged and is being repaired,
// how far the repair is, and that it ends by itself; the user cannot close it, it goes when the
// repair has ended. The repair runs on a worker: the window's thread only hears how far it is.
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <functional>

#include "platform/widgets/Forms.h"

class FrmRepair : public QvForm {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;          // what happens, and that it ends by itself
    QLabel* LblStep = nullptr;         // the step under way, in the user's words
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LblEnd = nullptr;          // shown once the user asked the program to end

    FrmRepair();
    // The repair of the database `database` begins: nothing told of its steps yet.
    void Begin(const QString& database);
    // Step `step` of `steps` (from 1) does `what`.
    void Progress(int step, int steps, const QString& what);
    // The program was asked to end while the repair runs: it ends once the repair is done.
    void Ending();
    // The repair has ended: the window may go (until then it refuses to unload).
    bool Ended = false;
    void Form_Unload(bool& cancel) override;

    // Called once, when the window first paints (the test hook's measure of when it was seen).
    std::function<void()> FirstPaint;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool painted = false;
};
