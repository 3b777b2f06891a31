#include "core/PendingFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/FrmMediaCopy.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/Db.h"

namespace PendingFiles {
namespace {

const QString Tag = QStringLiteral("Recover: PendingFiles");

QStringList read() {
    QFile f(ListPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line cut short by the crash, or anything that is not a bare name, names no file
        // of ours: nothing outside the media folder is ever removed.
        const QString name = QFile::decodeName(line);
        if (SafeName::IsBareName(name)) names << name;
    }
    return names;
}

}  // namespace

QString ListPath() { return ModHeader::AppPath + QStringLiteral("/MediaPending.lst"); }

namespace {
QStringList held;   // left to the next start (Hold)
}

bool Note(const QStringList& names) {
    QSaveFile f(ListPath());
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString& name : held + names) f.write(QFile::encodeName(name) + '\n');
    return f.commit();
}

bool Clear() {
    if (!held.isEmpty()) return Note({});
    const QFileInfo fi(ListPath());
    return !(fi.exists() || fi.isSymLink()) || QFile::remove(ListPath());
}

void Hold(const QStringList& names) {
    held += names;
    held.removeDuplicates();
}

int Recover() {
    held.clear();   // on the list read below
    const QStringList names = read();
    int removed = 0;
    QStringList kept;   // files that could not be removed: tried again at the next start
    if (!names.isEmpty()) {
        Db::Session s;
        for (const QString& name : names) {
            const auto rows = s.scalar("SELECT COUNT(*) FROM TabSerialNo WHERE FileWithExt = ?", {name});
            if (!rows) {
                ModErrLog::CheckDatabase(s, Tag);
                return removed;   // the list stays: the next start looks again
            }
            if (rows->toLongLong() > 0) continue;   // the save committed: the file is a media's
            const QString path = ModHeader::ServerMediaPath + name;
            const QFileInfo fi(path);
            if (!(fi.exists() || fi.isSymLink())) continue;
            if (QFile::remove(path)) {
                ++removed;
            } else {
                ModErrLog::CheckDatabase(FrmMediaCopy::ErrFileAccess, QStringLiteral("Cannot Delete: ") + path, Tag);
                kept << name;
            }
        }
    }
    if (!(kept.isEmpty() ? Clear() : Note(kept)))
        ModErrLog::CheckDatabase(FrmMediaCopy::ErrFileAccess, QStringLiteral("Cannot Write: ") + ListPath(), Tag);
    return removed;
}

}  // namespace PendingFiles
