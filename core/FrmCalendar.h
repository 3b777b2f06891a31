#pragma once
// The date picker. The opener sets the flags that say where the date goes (CalForRecord for a
// record window, which reads CalDateText afterwards; otherwise the search side, whose window
// takes the date through SearchSide and puts it where its own flags say), shows the picker
// modally and reads the result from there afterwards.
#include <QCalendarWidget>
#include <QDate>
#include <QFrame>
#include <QPushButton>

#include "platform/widgets/Forms.h"

class FrmCalendar : public QvForm {
    Q_OBJECT
public:
    QFrame* Frame1 = nullptr;
    QCalendarWidget* Cal = nullptr;
    QPushButton* CmdProceed = nullptr;

    FrmCalendar();
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

    void CmdProceed_Click();

    // The date the user picked: the selected day, as long as it lies in the month shown.
    // Turning to another month without choosing a day there leaves no date picked (invalid).
    QDate PickedDate() const;

    // Where a date picked for the search side goes. The search window sets it (search/FrmSearch.cpp)
    // before any picker opens; the picker knows nothing of the window it serves.
    static inline void (*SearchSide)(const QDate& picked) = nullptr;
};
