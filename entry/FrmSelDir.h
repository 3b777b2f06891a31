#pragma once
// "Input Mechanism": asks where a new media comes from. Sets InputMechanism to 1 ("Directory",
// a file from the computer's folders) or 2 ("Scan", the scanner) and closes; closed by its close
// box it leaves the value the opener set (0, nothing).
#include <QLabel>
#include <QPushButton>

#include "platform/widgets/Forms.h"

class FrmSelDir : public QvForm {
    Q_OBJECT
public:
    FrmSelDir();

    QPushButton* CmdDir = nullptr;    // "Directory"
    QPushButton* CmdScan = nullptr;   // "Scan"
    QLabel* Label1 = nullptr;         // "Grab Media From Computer Directories"
    QLabel* Label2 = nullptr;         // "Insert Media Direct From Scanner"

    void CmdDir_Click();
    void CmdScan_Click();
};
