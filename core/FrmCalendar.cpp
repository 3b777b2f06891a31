#include "core/FrmCalendar.h"

#include <QVBoxLayout>

#include "core/Conv.h"
#include "core/ModHeader.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Dialogs.h"

FrmCalendar::FrmCalendar() {
    setObjectName("FrmCalendar");
    setWindowTitle(QStringLiteral("Calendar"));

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    Cal = new QCalendarWidget(Frame1);
    Cal->setObjectName("Cal");
    // Month and day names in English whatever the machine's locale, like every date the
    // program shows; weeks start on Sunday.
    Cal->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    Cal->setFirstDayOfWeek(Qt::Sunday);
    Cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Cal->setGridVisible(true);
    auto* frameLay = new QVBoxLayout(Frame1);
    frameLay->addWidget(Cal);

    CmdProceed = new QPushButton(QStringLiteral("Proceed"), this);
    CmdProceed->setObjectName("CmdProceed");
    CmdProceed->setFont(QFont("Lucida Sans Unicode", 9));
    CmdProceed->setDefault(true);
    connect(CmdProceed, &QPushButton::clicked, this, &FrmCalendar::CmdProceed_Click);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame1);
    lay->addWidget(CmdProceed, 0, Qt::AlignRight);
}

void FrmCalendar::Form_Load() {
    const QDate today = Clock::Today();
    Cal->setSelectedDate(today);
    Cal->setCurrentPage(today.year(), today.month());
}

void FrmCalendar::Form_Unload(bool& cancel) {
    (void)cancel;
    // However the picker closes, the record flag must not outlive this opening: the search
    // window never sets it and would otherwise send its date to the record side.
    ModHeader::CalForRecord = false;
}

QDate FrmCalendar::PickedDate() const {
    const QDate d = Cal->selectedDate();
    if (!d.isValid() || d.year() != Cal->yearShown() || d.month() != Cal->monthShown()) return QDate();
    return d;
}

void FrmCalendar::CmdProceed_Click() {
    const QDate d = PickedDate();
    if (!d.isValid()) {
        Dlg::MsgBox(QStringLiteral("Please Select Date !"), Dlg::vbOKOnly);
        return;
    }
    // Read the request before unloading: the unload clears CalForRecord.
    const bool forRecord = ModHeader::CalForRecord;
    UnloadMe();

    if (forRecord) {
        ModHeader::CalDateText = Conv::DateText(d, Conv::DateForm::DdMmmYy);
        return;
    }
    if (SearchSide) SearchSide(d);
}
