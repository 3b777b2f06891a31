#pragma once
// The user administration window, "Systems User": adds, shows, rewrites and deletes the rows of
// TabLogin that the login window checks. Only an administrator may write; every handler that
// writes tests it again, whoever opened the window.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include "platform/widgets/Forms.h"
#include "platform/widgets/ListControls.h"

class FrmLoginSetup : public QvForm {
    Q_OBJECT
public:
    QMenuBar* MenuBar = nullptr;
    QAction* MnuNew = nullptr;    // "New Data"
    QAction* MnuMani = nullptr;   // "Manipulate Data"
    QWidget* Client = nullptr;    // the window's face below the menu bar

    QLabel* LblTitle = nullptr;
    QLineEdit* TxtNama = nullptr;     // name of a new user; shares its place with CmbLogin
    QvComboBox* CmbLogin = nullptr;   // user names in name order; its text is the name an update writes
    QvListBox* LstId = nullptr;       // hidden: the SysId of each CmbLogin entry
    QLabel* Label4 = nullptr;
    QLineEdit* TxtIC = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* TxtEmpNo = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* TxtDept = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* TxtPos = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* TxtDate = nullptr;     // registration date, "dd-mmm-yy"
    QLabel* Label3 = nullptr;
    QLineEdit* TxtLogin = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* TxtPassword = nullptr; // masked; never filled from the stored row
    QLabel* Label2 = nullptr;
    QFrame* Frame1 = nullptr;
    QRadioButton* OptAdmin = nullptr;
    QRadioButton* OptMod = nullptr;
    QRadioButton* OptEndUser = nullptr;
    QPushButton* CmdSave = nullptr;
    QPushButton* CmdUpdate = nullptr;
    QPushButton* CmdDel = nullptr;
    QLabel* Image1 = nullptr;

    FrmLoginSetup();
    void Form_Load() override;

    void CmbLogin_Click();
    void LstId_Click();
    void CmdSave_Click();
    void CmdUpdate_Click();
    void CmdDel_Click();
    void MnuNew_Click();
    void MnuMani_Click();

    // Fills CmbLogin and LstId from TabLogin in name order, nothing picked.
    void SetCombo();
    // Deletes the picked user; true when the row was deleted.
    bool DeleteData();

private:
    enum class Write { Done, LoginTaken, Failed };
    void RetData();
    Write SaveData();
    Write UpdateData();
    void ClearData();
    void clearLevel();
    QString pickedLevel() const;
    // The checks a save and an update share; false (after telling the user) when one refuses.
    bool registrationDateOk();
    bool userPicked();
};
