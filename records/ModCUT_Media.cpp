// Loading the media list of the shown document, and writing stored media out to the working
// folder.
#include <QFile>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>

#include "catalogue/FrmMainData.h"
#include "core/ArchiveKey.h"
#include "core/ErrNo.h"
#include "core/FrmLoad.h"
#include "core/ModErrLog.h"
#include "core/ModGUID.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "core/SafeName.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/widgets/ProgressPace.h"
#include "records/ModCUT.h"

namespace ModCUT {

namespace {

const QString TagLoad = QStringLiteral("ModCut: SetPreThumCUT");
const QString TagBlob = QStringLiteral("ModCut: DisplayBlob");

enum class Extract { Written, Refused, Failed };

// The plain bytes into a new file at path, mode 0600 from its creation on; an existing path (a
// link included) is replaced, never written through.
bool writePrivate(const QByteArray& bytes, const QString& path) {
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open() || !tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        tmp.write(bytes) != bytes.size() || !tmp.flush())
        return false;
    tmp.close();
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    tmp.setAutoRemove(false);
    return true;
}

// Writes the stored bytes of the first TabSerialNo row that `where` selects into TempDir under a
// new name, left in TempFileName. The document's owner and public flag come from its own TabMain
// row, so only a user who may view it ever gets the bytes. Sealed bytes are opened; bytes that
// were never sealed (rows of older programs) are written as they are.
Extract extractRow(Db::Session& s, const QString& where, const QVariantList& params) {
    using namespace ModHeader;
    if (!s.ok()) {
        ModErrLog::CheckDatabase(s, TagBlob);
        return Extract::Failed;
    }
    TempFileName = ModGUID::NewGUIDString() + QStringLiteral(".tmp");
    const auto rows =
        s.query(QStringLiteral("SELECT s.FileName, m.UserInsert, m.Allow2Public FROM TabSerialNo s "
                               "LEFT JOIN TabMain m ON m.SerialNo = s.SerialNo WHERE ") +
                    where + QStringLiteral(" ORDER BY s.rowid LIMIT 1"),
                params);
    if (!rows) {
        ModErrLog::CheckDatabase(s, TagBlob);
        return Extract::Failed;
    }
    if (rows->empty()) {
        NoCurrentRow::Log(TagBlob);
        return Extract::Failed;
    }
    const Db::Row& r = rows->front();
    if (!Rights::CanViewDocument(r.text("UserInsert"), r.value("Allow2Public").toBool())) return Extract::Refused;
    const QByteArray bytes = r.value("FileName").toByteArray();
    if (bytes.isEmpty()) {
        ModErrLog::CheckDatabase(ErrNo::InvalidNull, ErrNo::InvalidNullText, TagBlob);
        return Extract::Failed;
    }
    const QString target = TempDir + TempFileName;
    const bool sealed = Cipher::IsSealed(bytes);
    // Opened only with the archive's key: the user is told which key file is wrong.
    if (const auto refused = sealed ? ArchiveKey::Check() : std::nullopt) {
        ModErrLog::CheckDatabase(refused->number, refused->text, TagBlob);
        if (refused->number == ArchiveKey::ErrWrongKey || refused->number == ArchiveKey::ErrKeyUnreadable)
            Dlg::MsgBox(refused->text, Dlg::vbCritical);
        return Extract::Failed;
    }
    if (!(sealed ? Cipher::DecryptToFile(bytes, target) : writePrivate(bytes, target))) {
        ModErrLog::CheckDatabase(ErrNo::FileAccess,
                                 (sealed ? QStringLiteral("Cannot open the sealed media into ")
                                         : QStringLiteral("Path/File access error: ")) + target,
                                 TagBlob);
        return Extract::Failed;
    }
    return Extract::Written;
}

}  // namespace

bool DisplayBlob(const QString& serialNo, const QString& index) {
    Db::Session s;
    return extractRow(s, QStringLiteral("s.SerialNo = ? AND s.tIndex = ?"), {serialNo, index}) == Extract::Written;
}

bool DisplayBlob(const QString& serialNo, int index) { return DisplayBlob(serialNo, QString::number(index)); }

std::optional<Db::Error> LoadThumRec(Db::Session& s, const Db::Row& r, const QString& localName, ThumRec& item) {
    using namespace ModHeader;
    item = ThumRec();
    item.tIndex = r.text("tIndex");
    item.FileWithExt = r.text("FileWithExt");
    item.Folder = r.value("Folder").toBool();
    item.SerialNo = r.text("SerialNo");
    item.MediaiD = r.text("MediaiD");
    item.Title = r.text("Title");
    item.tDesc = r.text("tDesc");
    item.Note = r.text("Note");
    item.COPY = r.value("COPY").toBool();
    // A name no file can have is never joined to a folder: the media is listed as it is
    // stored, and nothing of it is written out.
    item.NameFault = SafeName::Fault(item.FileWithExt);
    if (item.NameFault.isEmpty() && !item.Folder) item.NameFault = SafeName::Fault(localName);
    if (!item.NameFault.isEmpty()) {
        item.DispName = item.FileWithExt;
        return Db::Error{ErrNo::BadFileName, item.NameFault};
    }
    item.DispName = item.Folder ? item.FileWithExt : localName;
    if (!item.Folder) {
        // The row's own bytes, whatever its position says about the others.
        switch (extractRow(s, QStringLiteral("s.rowid = ?"), {r.value("rowid")})) {
        case Extract::Refused: TempFileName.clear(); break;
        case Extract::Failed: {
            QFile::remove(TempDir + TempFileName);
            Db::Error failure{ErrNo::FileNotFound, QStringLiteral("File not found: ") + TempFileName};
            TempFileName.clear();
            return failure;
        }
        case Extract::Written:
            if (!QFile::rename(TempDir + TempFileName, TempDir + localName)) {
                QFile::remove(TempDir + TempFileName);
                TempFileName.clear();
                return Db::Error{ErrNo::FileExists, QStringLiteral("File already exists: ") + localName};
            }
            TempFileName.clear();
            break;
        }
    }
    return std::nullopt;
}

double LoadProgress(int k, int n) {
    if (n <= 0) return 0;
    if (k >= n) return 100;
    const double step = std::round(10000.0 / n) / 100;   // 100 / n to the nearest hundredth
    return std::min(100.0, std::round(step * k * 100) / 100);
}

void SetPreThumCUT() {
    using namespace ModHeader;
    // Helpers let go while the program sat idle start again while the please-wait shows, not
    // when the strip asks for its first pictures.
    PictureHelpers::Start();
    FrmLoad::Display();

    ThumArr.assign(2, ThumRec());
    Db::Session s;
    const auto rows =
        s.query(QStringLiteral("SELECT rowid, tIndex, FileWithExt, Folder, SerialNo, MediaiD, Title, tDesc, "
                               "Note, COPY FROM TabSerialNo WHERE SerialNo = ? "
                               "ORDER BY CAST(tIndex AS INTEGER), rowid"),
                {CurNodeText});
    if (!rows) {
        ModErrLog::CheckDatabase(s, TagLoad);
        ModErrLog::TellUnreachable(s.errorNumber(), s.errorText());
        MediaRecCount = 0;
        return;
    }
    const int n = int(rows->size());
    if (n == 0) {
        MediaRecCount = 0;
        return;
    }
    QvProgressPace bar(Form<FrmMainData>().ProgBar);

    // A row that cannot be loaded ends the list before it: what the list holds is then only
    // complete items, and MediaRecCount counts them. A row whose stored name no file can have
    // is listed (logged, never opened): the media after it stay within reach.
    auto stop = [&](int complete) {
        if (complete > 0) bar.set(int(std::lround(LoadProgress(complete, n))), true);
        ThumArr.resize(std::max(complete + 1, 2));
        if (complete == 0) ThumArr[1] = ThumRec();
        MediaRecCount = complete;
    };

    for (int k = 1; k <= n; ++k) {
        const Db::Row& r = (*rows)[k - 1];
        ThumRec item;
        if (const auto failure = LoadThumRec(s, r, r.text("FileWithExt"), item)) {
            ModErrLog::CheckDatabase(failure->number, failure->text, TagLoad);
            if (item.NameFault.isEmpty()) return stop(k - 1);
        }
        if (k == 1)
            ThumArr[1] = item;
        else
            ThumArr.push_back(item);
        bar.set(int(std::lround(LoadProgress(k, n))), k == n);
    }
    MediaRecCount = n;
}

}  // namespace ModCUT
