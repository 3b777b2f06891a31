/*
 * Shows a fixed-size modeless window that reports an archive repair. Begin puts up the database's
 * name and a busy bar, Progress turns the bar into step counts, and Ending adds a closing notice.
 * The window refuses to unload until Ended is set, and it calls FirstPaint on its first paint.
 */
#include "core/FrmRepair.h"

#include <QPaintEvent>

FrmRepair::FrmRepair() {
    setObjectName("FrmRepair");
    setWindowTitle(QStringLiteral("Quorvane - Repairing the archive"));
    // No close button: the window goes by itself when the repair has ended.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(false);
    // Whatever else is closed meanwhile, this window going never ends the program by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(460, 150);
    Label1 = Forms::make<QLabel>(this, "Label1");
    Label1->setGeometry(12, 10, 436, 56);
    Label1->setWordWrap(true);
    LblStep = Forms::make<QLabel>(this, "LblStep");
    LblStep->setGeometry(12, 68, 436, 20);
    ProgressBar1 = Forms::make<QProgressBar>(this, "ProgressBar1");
    ProgressBar1->setGeometry(12, 92, 436, 22);
    ProgressBar1->setRange(0, 0);   // moving until the first step is told
    LblEnd = Forms::make<QLabel>(this, "LblEnd");
    LblEnd->setGeometry(12, 118, 436, 24);
    LblEnd->setWordWrap(true);
    LblEnd->hide();
}

void FrmRepair::Begin(const QString& database) {
    Label1->setText(QStringLiteral("The archive %1 is damaged and is being repaired. The repair ends by itself and "
                                   "this window then closes; meanwhile nothing can be saved.")
                        .arg(database));
    LblStep->setText(QStringLiteral("Preparing the repair"));
    // Putting the range back to 0..0 makes a second Begin show a busy bar again rather than the
    // last step of an earlier repair.
    ProgressBar1->setRange(0, 0);
}

void FrmRepair::Progress(int step, int steps, const QString& what) {
    // A step count of zero or less leaves the bar and text as they were. The clamp shows step 7 of
    // 5 as 5 of 5.
    if (steps <= 0) return;
    step = std::clamp(step, 0, steps);
    ProgressBar1->setRange(0, steps);
    ProgressBar1->setValue(step);
    LblStep->setText(QStringLiteral("Step %1 of %2: %3").arg(step).arg(steps).arg(what));
}

void FrmRepair::Ending() {
    LblEnd->setText(QStringLiteral("Quorvane will end once the repair is done."));
    LblEnd->show();
}

// The caller must set Ended before unloading, or the unload is cancelled.
void FrmRepair::Form_Unload(bool& cancel) { cancel = !Ended; }

void FrmRepair::paintEvent(QPaintEvent* e) {
    QvForm::paintEvent(e);
    // The painted flag makes FirstPaint run on the first paint only, and an unset hook is skipped.
    if (!painted) {
        painted = true;
        if (FirstPaint) FirstPaint();
    }
}
