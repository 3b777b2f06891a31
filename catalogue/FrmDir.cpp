/*
 * Lets the user choose the folder that Save All Media will write into. The drive combo lists the
 * mounted volumes. Picking one runs drvList_Change, which checks that the volume can be read and
 * calls dirList->setPath. That raises Change only when the path really changes, and dirList_Change
 * copies the new path into the read-only txtPath. New Folder adds a name to txtPath and calls
 * ModCopyFolder::MakeFolder, which puts PathBeforeNew back if the folder cannot be made. Save
 * copies txtPath into ModHeader::SaveAllDir and closes the window; Form_Load clears SaveAllDir
 * first.
 */
#include "catalogue/FrmDir.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

#include "core/ModHeader.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Twips.h"

namespace {

// The first entry of Volumes and the volume that Form_Load opens.
const QString StartDrive = QStringLiteral("/");
const QString Separator = QStringLiteral("/");

using Forms::make;

// A volume the folder list can show: a folder that can be listed now.
bool readable(const QString& volume) {
    const QFileInfo fi(volume);
    // The empty check comes first, so a blank combo text never counts as a volume. On a folder,
    // being executable means it can be entered and being readable means it can be listed; both are
    // needed.
    return !volume.isEmpty() && fi.isDir() && fi.isReadable() && fi.isExecutable();
}

}  // namespace

// ---- the folder list ----------------------------------------------------------------------

QvDirList::QvDirList(QWidget* parent) : QTreeView(parent), m_model(new QFileSystemModel(this)) {
    // Only folders, without "." and "..", so the tree never shows files.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    setModel(m_model);
    // Column 0 holds the name; the model's other columns are hidden, so the tree shows one column.
    for (int c = 1; c < m_model->columnCount(); ++c) hideColumn(c);
    header()->hide();
    setUniformRowHeights(true);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    // Keyboard and mouse moves both arrive here. An invalid index, for example after setPath
    // clears the selection, is ignored, so Path keeps the volume's root.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid()) pick(m_model->filePath(current));
    });
}

void QvDirList::setPath(const QString& root, const QString& path) {
    {
        // Only the path decides whether Change is raised, not how the view gets there.
        const QSignalBlocker quiet(selectionModel());
        m_model->setRootPath(root);
        setRootIndex(m_model->index(root));
        if (path == root)
            selectionModel()->clear();
        else
            setCurrentIndex(m_model->index(path));
        // With path equal to root nothing is current, so there is nothing to scroll to.
        if (currentIndex().isValid()) scrollTo(currentIndex());
    }
    pick(path);
}

void QvDirList::pick(const QString& path) {
    // Repeats are dropped. For example, setPath("/", "/") while Path is already "/" raises no
    // Change.
    if (path == m_path) return;
    m_path = path;
    emit Change();
}

// ---- the window -----------------------------------------------------------------------------

FrmDir::FrmDir() {
    setObjectName("FrmDir");
    setWindowTitle(QStringLiteral("Save All Media"));
    setFixedSize(Twips::toPixels(4815), Twips::toPixels(5415));

    Label1 = make<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("Please Choose Location to Store All Media"));
    Label1->setFont(DesignFont("Verdana", 8.25, true));
    Twips::Place(Label1, 120, 120, 4575, 285);

    drvList = make<QvComboBox>(this, "drvList");
    Twips::Place(drvList, 120, 495, 4575, 315);

    dirList = make<QvDirList>(this, "dirList");
    Twips::Place(dirList, 120, 900, 4575, 2955);

    txtPath = make<QLineEdit>(this, "txtPath");
    txtPath->setReadOnly(true);
    Twips::Place(txtPath, 120, 3945, 4575, 315);

    chkSubDirInc = make<QCheckBox>(this, "chkSubDirInc");
    chkSubDirInc->setText(QStringLiteral("Include All Sub-Directories"));
    Twips::Place(chkSubDirInc, 120, 4350, 3000, 285);

    CmdNew = make<QPushButton>(this, "CmdNew");
    CmdNew->setText(QStringLiteral("New Folder"));
    Twips::Place(CmdNew, 120, 4770, 1575, 435);

    CmdSimpan = make<QPushButton>(this, "CmdSimpan");
    CmdSimpan->setText(QStringLiteral("Save"));
    CmdSimpan->setDefault(true);
    Twips::Place(CmdSimpan, 3120, 4770, 1575, 435);

    {
        // The list is filled before drvList_Change is connected and while signals are blocked, so
        // filling it never opens a volume.
        const QSignalBlocker quiet(drvList);
        for (const QString& v : Volumes()) drvList->AddItem(v);
    }
    connect(drvList, &QvComboBox::Click, this, &FrmDir::drvList_Change);
    connect(dirList, &QvDirList::Change, this, &FrmDir::dirList_Change);
    connect(CmdNew, &QPushButton::clicked, this, &FrmDir::CmdNew_Click);
    connect(CmdSimpan, &QPushButton::clicked, this, &FrmDir::CmdSimpan_Click);
}

QStringList FrmDir::Volumes() {
    // StartDrive stays first even when it is not among the mounted volumes. The contains check
    // lists a root path that is also mounted only once.
    QStringList out{StartDrive};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && !out.contains(v.rootPath())) out << v.rootPath();
    return out;
}

void FrmDir::Form_Load() {
    // Cleared on every load, so closing without Save answers "".
    ModHeader::SaveAllDir.clear();
    // Nothing here is reported: a start that fails leaves the path box empty until a folder
    // is picked.
    {
        const QSignalBlocker quiet(drvList);
        // Blocked so that drvList_Change does not run; the folder list is set directly on the next
        // lines.
        drvList->setText(StartDrive);
    }
    if (readable(StartDrive)) dirList->setPath(StartDrive, StartDrive);
    chkSubDirInc->setChecked(true);
    // Set even when the start volume could not be read. drvList_Change then stops as soon as it
    // gets back to this value.
    LastDrive = drvList->Text();
}

void FrmDir::drvList_Change() {
    const QString drive = drvList->Text();
    // Trace: LastDrive is "/" and an unreadable "/media/x" is picked. The message shows and
    // setText("/") runs this handler again. If "/" is readable, the tree shows it. If it is not,
    // drive equals LastDrive and the handler returns, which ends the re-entry.
    if (!readable(drive)) {
        // The last good volume is readable, or there is nothing to go back to.
        if (drive == LastDrive || LastDrive.isEmpty()) return;
        Dlg::MsgBox(QStringLiteral("Drive is unavailable"), Dlg::vbOKOnly, QStringLiteral("Error"));
        drvList->setText(LastDrive);   // moves the folder list back through this handler
        return;
    }
    // root equals path, so the tree shows the volume with nothing selected and Path becomes the
    // drive itself.
    dirList->setPath(drive, drive);
    LastDrive = drive;
}

void FrmDir::dirList_Change() { txtPath->setText(dirList->Path()); }

void FrmDir::CmdNew_Click() {
    using ModHeader::NewFolderName;
    NewFolderName = Dlg::InputBox(QStringLiteral("New Folder Name"), Dlg::AppTitle, QString());
    // A name that is blank or only spaces cancels before PathBeforeNew or txtPath change.
    if (NewFolderName.trimmed().isEmpty()) return;
    PathBeforeNew = txtPath->text();
    // The name as typed, blanks included, after exactly one separator.
    txtPath->setText(PathBeforeNew + (PathBeforeNew.endsWith(Separator) ? QString() : Separator) + NewFolderName);
    ModCopyFolder::MakeFolder();
}

void FrmDir::CmdSimpan_Click() {
    // Empty only while the tree has reported no path; Save is refused and the window stays open.
    if (txtPath->text().isEmpty()) {
        Dlg::MsgBox(QStringLiteral("Please Select Location for Saved Documents !"), Dlg::vbOKOnly | Dlg::vbCritical);
        return;
    }
    ModHeader::SaveAllDir = txtPath->text();
    UnloadMe();
}

namespace ModCopyFolder {

void MakeFolder() {
    FrmDir& f = Form<FrmDir>();
    // The new path is read back from the form's txtPath, which CmdNew_Click has just written.
    const QString path = f.txtPath->text();
    // A NUL would end the name early and make another folder than the one shown.
    int error = path.contains(QChar(0)) ? EINVAL : 0;
    // A success returns at once and keeps the new path in txtPath. The 0777 mode is narrowed by
    // the process umask.
    if (!error && ::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return;
    // errno is read straight after the failed mkdir, before any other call can change it. The NUL
    // case keeps its EINVAL so that strerror below still has a reason to show.
    if (!error) error = errno;
    // EEXIST also covers a file, not only a folder, of that name.
    if (error == EEXIST)
        Dlg::MsgBox(QStringLiteral("Folder Existed ! Set a new name."));
    else
        Dlg::MsgBox(QStringLiteral("Folder Not Created !\n%1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error))),
                    Dlg::vbCritical);
    // Runs on every failure, so txtPath again names the folder that was shown before New Folder.
    f.txtPath->setText(f.PathBeforeNew);
}

}  // namespace ModCopyFolder
