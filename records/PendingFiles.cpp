#include "records/PendingFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/ErrNo.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/db/Db.h"
#include "records/MediaFiles.h"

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
        // A save that committed left its files named by media-folder rows; the others are orphans.
        std::optional<QStringList> orphans;
        {
            Db::Session s;
            orphans = MediaFiles::Unreferenced(s, names);
            if (!orphans) {
                ModErrLog::CheckDatabase(s, Tag);
                return 0;   // the list stays: the next start looks again
            }
        }
        QStringList there;
        for (const QString& name : *orphans) {
            const QFileInfo fi(ModHeader::ServerMediaPath + name);
            if (fi.exists() || fi.isSymLink()) there << name;
        }
        kept = MediaFiles::Remove(there, Tag);
        removed = int(there.size() - kept.size());
    }
    if (!(kept.isEmpty() ? Clear() : Note(kept)))
        ModErrLog::CheckDatabase(ErrNo::FileAccess, QStringLiteral("Cannot Write: ") + ListPath(), Tag);
    return removed;
}

}  // namespace PendingFiles
