// The entry window's pending media: "Insert Media", "Delete Media", the two hidden lists and the
// records behind the cards.
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include "core/ErrNo.h"
#include "core/FrmMediaCopy.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "entry/FrmScanDoc.h"
#include "entry/FrmSelDir.h"
#include "entry/ModNewThum.h"
#include "platform/widgets/Dialogs.h"
#include "records/Keys.h"

namespace {

const QString MsgSaveTemp = QStringLiteral("Save Media in Temporary Folder ?!");
const QString MsgSelect = QStringLiteral("Please Select Media !");
const QString MsgBadExtension =
    QStringLiteral("Invalid File Extension ! The File Name Must End With A Plain Extension Such As .jpg !");
const QString MsgNotCopied = QStringLiteral("Media Not Copied ! Nothing Has Been Added.");
const QString MsgNoFileType =
    QStringLiteral("Unknown Media Type ! The File Matches None Of The File Types ! Nothing Has Been Added.");
const QString TagAdd = QStringLiteral("AddMediaToList: FrmNew");
const QString TagDel = QStringLiteral("CmdDel: FrmNew");

constexpr int MaxExtensionLength = 10;
// Names tried for one pick before giving up; more picks than this in one second never happen.
constexpr int MaxNameTries = 9999;

// Something lies at path: a file, a folder or a link, even a dangling one.
bool present(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

}  // namespace

// ---------------------------------------------------------------- names and types

QString FrmNew::ExtensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? fileName.mid(dot) : QString();
}

bool FrmNew::IsPlainExtension(const QString& extension) {
    if (extension.isEmpty()) return true;
    if (extension.size() < 2 || extension.size() > MaxExtensionLength + 1 || extension[0] != QLatin1Char('.'))
        return false;
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const char16_t c = extension[i].unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!plain) return false;
    }
    return true;
}

QString FrmNew::MediaTypeOf(int filterIndex) {
    if (filterIndex < 1 || filterIndex > 6) return QString();
    return QStringLiteral("0") + QString::number(filterIndex);
}

QString FrmNew::UniqueStoreName(const QString& pickedFile, const QStringList& pending) {
    const QString extension = ExtensionOf(QFileInfo(pickedFile).fileName());
    if (!IsPlainExtension(extension)) return QString();
    auto taken = [&](const QString& name) {
        for (const QString& p : pending)
            if (p.compare(name, Qt::CaseInsensitive) == 0) return true;
        return present(ModHeader::TempDir + name) || present(ModHeader::ServerMediaPath + name);
    };
    return FirstFreeName(Keys::MediaStoreName(pickedFile),
                         [&](const QString& name) { return taken(name) ? NameTry::Taken : NameTry::Took; });
}

QString FrmNew::FirstFreeName(const QString& name, const std::function<NameTry(const QString&)>& take) {
    const QString extension = ExtensionOf(name);
    const QString base = name.left(name.size() - extension.size());
    for (int n = 1; n <= MaxNameTries; ++n) {
        const QString candidate = n == 1 ? name : base + QStringLiteral("_%1").arg(n) + extension;
        switch (take(candidate)) {
        case NameTry::Took: return candidate;
        case NameTry::Failed: return QString();
        case NameTry::Taken: break;
        }
    }
    return QString();
}

// ---------------------------------------------------------------- the two hidden lists

void FrmNew::LstImej_Click() {
    LstImejDir->setListIndex(LstImej->ListIndex());
    // The highlight follows the selection, whoever made it.
    tClearColor();
    const int k = LstImej->ListIndex() + 1;
    if (k >= 1 && k <= std::min(ModHeader::NewThumCount, ThumCards())) HighlightCard(k);
}

void FrmNew::LstImejDir_Click() { LstImej->setListIndex(LstImejDir->ListIndex()); }

// ---------------------------------------------------------------- "Insert Media"

void FrmNew::CmdAddNew_Click() {
    using namespace ModHeader;
    InputMechanism = 0;
    Modal::Show<FrmSelDir>();
    Unload<FrmSelDir>();   // closed by its close box: gone all the same
    switch (InputMechanism) {
    case 1:
        PickMediaFile();
        if (!MediaPath.isEmpty()) AddMediaToList();
        break;
    case 2:
        // The scanning window hands its files over through AppendPending.
        Modal::Show<FrmScanDoc>();
        Unload<FrmScanDoc>();
        break;
    default:
        break;
    }
}

void FrmNew::PickMediaFile() {
    using namespace ModHeader;
    MediaNewName.clear();
    const Dlg::FileAnswer a = Dlg::OpenFile(QStringLiteral("Insert Media"), FormatFilter, 1, QDir::homePath());
    MediaPath = a.ok ? a.path : QString();
    CopyMode = 3;
    if (MediaPath.isEmpty()) return;

    // The type is the picked filter's while the file matches it; otherwise the first filter the
    // file matches: a text file picked under "Image Files" is not stored as an image.
    MediaTypeIdx = Dlg::FilterOf(FormatFilter, QFileInfo(MediaPath).fileName(), a.filterIndex);
    if (MediaTypeOf(MediaTypeIdx).isEmpty()) {
        Dlg::MsgBox(MsgNoFileType, Dlg::vbInformation);
        MediaPath.clear();
        return;
    }
    QStringList pending;
    for (int i = 0; i < LstImej->ListCount(); ++i) pending << LstImej->List(i);
    MediaNewName = UniqueStoreName(MediaPath, pending);
    if (MediaNewName.isEmpty()) {
        // The name goes into file names and the database: nothing but a plain word is taken.
        Dlg::MsgBox(IsPlainExtension(ExtensionOf(QFileInfo(MediaPath).fileName())) ? MsgNotCopied : MsgBadExtension,
                    Dlg::vbInformation);
        MediaPath.clear();
    }
}

void FrmNew::AddMediaToList() {
    using namespace ModHeader;
    if (Dlg::MsgBox(MsgSaveTemp, Dlg::vbYesNo | Dlg::vbInformation) != Dlg::vbYes) return;
    CopyMode = 3;
    // The name is new in the working folder, so a copy that is not made is a failure: the list
    // never names a file that is not this media.
    if (!FrmMediaCopy::Run()) {
        Dlg::MsgBox(MsgNotCopied, Dlg::vbExclamation);
        return;
    }
    NewMediaRec rec;
    rec.FileWithExt = MediaNewName;
    rec.TempFile = TempDir + MediaNewName;
    rec.Title = rec.tDesc = rec.Note = QStringLiteral("N/A");
    rec.MediaiD = MediaTypeOf(MediaTypeIdx);
    AppendPending(rec);
}

void FrmNew::AppendPending(const NewMediaRec& rec) {
    using namespace ModHeader;
    KeepCardTexts();
    LstImej->AddItem(rec.FileWithExt);
    LstImejDir->AddItem(rec.TempFile);
    NewMediaCount = LstImej->ListCount();
    NewMediaList.resize(size_t(NewMediaCount) + 1);
    NewMediaList[size_t(NewMediaCount)] = rec;
    LblTotImg->setText(QString::number(NewMediaCount));
    LstImej->setListIndex(NewMediaCount - 1);   // the new media is the current one
    RebuildCards();
    CmdSave->setEnabled(true);
}

// ---------------------------------------------------------------- "Delete Media"

void FrmNew::CmdDel_Click() {
    using namespace ModHeader;
    const int k = LstImej->ListIndex() + 1;
    if (k < 1 || k > NewMediaCount || k >= int(NewMediaList.size())) {
        Dlg::MsgBox(MsgSelect, Dlg::vbInformation);
        return;
    }
    KeepCardTexts();
    // A working copy already gone needs no deleting; one that stays is only a stray file (new
    // names never reuse it), so the media leaves the list either way.
    const QString copy = LstImejDir->List(k - 1);
    if (present(copy) && !QFile::remove(copy))
        ModErrLog::CheckDatabase(ErrNo::FileAccess, QStringLiteral("Cannot Delete: ") + copy, TagDel);

    NewMediaList.erase(NewMediaList.begin() + k);
    LstImej->setListIndex(-1);
    LstImej->Clear();
    LstImejDir->Clear();
    NewMediaCount = int(NewMediaList.size()) - 1;
    for (int i = 1; i <= NewMediaCount; ++i) {
        LstImej->AddItem(NewMediaList[size_t(i)].FileWithExt);
        LstImejDir->AddItem(NewMediaList[size_t(i)].TempFile);
    }
    LblTotImg->setText(QString::number(NewMediaCount));
    if (NewMediaCount == 0) CmdSave->setEnabled(false);
    RebuildCards();
}

// ---------------------------------------------------------------- cards and records

void FrmNew::KeepCardTexts() {
    using namespace ModHeader;
    const int n = std::min({NewThumCount, ThumCards(), int(NewMediaList.size()) - 1});
    for (int k = 1; k <= n; ++k) {
        NewMediaRec& r = NewMediaList[size_t(k)];
        r.Title = LbltTitleThum[k]->text();
        r.tDesc = LbltDescThum[k]->text();
        r.Note = LbltNoteThum[k]->text();
    }
}

void FrmNew::RebuildCards() {
    ModNewThum::ClearThumNew();
    ModNewThum::LoadThumNew();
    tClearColor();
    const int k = LstImej->ListIndex() + 1;
    if (k >= 1 && k <= ModHeader::NewThumCount) HighlightCard(k);
}
