#pragma once
// The document-type window, "Documents Source": adds, shows, renames and deletes the rows of
// TabSource that documents are filed under. Levels "1" and "2" may write; every handler that
// writes tests it again, whichever window opened this one.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <optional>

#include "platform/widgets/Forms.h"
#include "platform/widgets/ListControls.h"

namespace Db { class Session; }

class FrmSource : public QvForm {
    Q_OBJECT
public:
    QMenuBar* MenuBar = nullptr;
    QMenu* mnuData = nullptr;       // "New Data": opening it shows TxtType
    QAction* MnuSave = nullptr;     // "Save"
    QMenu* MnuMani = nullptr;       // "Manipulate Data": opening it shows CmbType
    QAction* MnuUpdate = nullptr;   // "Update"
    QAction* MnuHapus = nullptr;    // "Delete"
    QWidget* Client = nullptr;      // the window's face below the menu bar

    QFrame* Shape1 = nullptr;       // the rectangle around the fields
    QLabel* LblTitle = nullptr;
    QLineEdit* TxtType = nullptr;   // name of a new type; shares its place with CmbType
    QvComboBox* CmbType = nullptr;  // type names in name order; its text is the name an update writes
    QvListBox* LstId = nullptr;     // hidden: the SourceId of each CmbType entry
    QLabel* Label1 = nullptr;
    QLineEdit* TxtDesc = nullptr;

    FrmSource();
    void Form_Load() override;

    void CmbType_Click();
    void LstId_Click();
    void mnuData_Click();
    void MnuSave_Click();
    void MnuMani_Click();
    void MnuUpdate_Click();
    void MnuHapus_Click();

    // Fills CmbType and LstId from TabSource in name order, nothing picked.
    void SetCombo();

private:
    enum class Removal { Deleted, InUse, Failed };
    // Deletes the picked type unless a document has it, the test and the delete in one transaction.
    Removal DeleteData();
    // Whether a document has the type; nullopt when the test could not run.
    std::optional<bool> ChkDependency(Db::Session& s, const QString& key);
    void RetData();
    bool Save();
    bool UpdateData();
    void ClearData();
    bool typePicked();
};
