#pragma once
// "Save All Media": picks the folder that Save All Media copies every media of the shown
// document into. Shown modally and loaded afresh each time; it answers in SaveAllDir, which
// stays "" when the window is closed without Save.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "platform/widgets/Forms.h"
#include "platform/widgets/ListControls.h"

class QFileSystemModel;

// The folder list: the folders (only) of one volume as a tree. Path is the folder selected, or
// the volume's root when none is; it changes when the user picks a folder or code sets it, and
// then raises Change.
class QvDirList : public QTreeView {
    Q_OBJECT
public:
    explicit QvDirList(QWidget* parent = nullptr);
    QString Path() const { return m_path; }
    // Shows the folders of the volume root and selects path (a folder on it, or root itself).
    void setPath(const QString& root, const QString& path);

signals:
    void Change();

private:
    void pick(const QString& path);
    QFileSystemModel* m_model;
    QString m_path;
};

class FrmDir : public QvForm {
    Q_OBJECT
public:
    FrmDir();

    QLabel* Label1 = nullptr;           // "Please Choose Location to Store All Media"
    QvComboBox* drvList = nullptr;      // the mounted volumes
    QvDirList* dirList = nullptr;       // the folders of the selected volume
    QLineEdit* txtPath = nullptr;       // read-only: what Save hands back
    QCheckBox* chkSubDirInc = nullptr;  // "Include All Sub-Directories"; ticked at load, never read
    QPushButton* CmdNew = nullptr;      // "New Folder"
    QPushButton* CmdSimpan = nullptr;   // "Save"

    // The volume last selected without error: the drive list goes back to it when another
    // cannot be read.
    QString LastDrive;
    // txtPath as it was before New Folder, so that a folder that could not be made leaves the
    // path exactly as it was.
    QString PathBeforeNew;

    void Form_Load() override;
    void drvList_Change();
    void dirList_Change();
    void CmdNew_Click();
    void CmdSimpan_Click();

    // The volumes the drive list offers: the root path of each mounted, ready volume.
    static QStringList Volumes();
};

// The folder chooser's helper, beside it; the working folder's are in core/ModCopyFolder.h.
namespace ModCopyFolder {
// Creates the folder that FrmDir's txtPath names (its New Folder). One that cannot be made is
// reported ("Folder Existed ! Set a new name." when something of that name is there, else the
// system's reason) and txtPath goes back to FrmDir's PathBeforeNew, so Save never hands back a
// folder that does not exist.
void MakeFolder();
}
