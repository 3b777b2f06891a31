/*
 * Works out which media files a deletion leaves unused and removes them. Inside the transaction,
 * OwnFilesOf gathers the deleted documents' own file names before their rows go. After the
 * deletion, Unreferenced keeps only the names that no surviving media-folder row still names.
 * After the commit, Remove deletes those files, and KeptMessage describes any that stayed. Either
 * query helper returns nullopt as soon as one of its lookups fails.
 */
#include "records/MediaFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"

namespace MediaFiles {

std::optional<QStringList> OwnFilesOf(Db::Session& s, const QStringList& serialNos) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& serial : serialNos) {
        const bool ok = s.each(QStringLiteral("SELECT FileWithExt FROM TabSerialNo "
                                              "WHERE SerialNo = ? AND Folder = 1 AND COPY = 0 ORDER BY rowid"),
                               {serial}, [&](const Db::Row& r) {
                                   const QString name = r.text(QStringLiteral("FileWithExt"));
                                   // A name shared by several rows or documents is kept once, at
                                   // its first occurrence, so out keeps its first-seen order.
                                   if (SafeName::IsBareName(name) && !seen.contains(name)) {
                                       seen.insert(name);
                                       out << name;
                                   }
                                   return true;
                               });
        // One failed lookup discards everything gathered for earlier serials.
        if (!ok) return std::nullopt;
    }
    return out;
}

std::optional<QStringList> Unreferenced(Db::Session& s, const QStringList& candidates) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& name : candidates) {
        // Each candidate is queried once even if it appears several times.
        if (seen.contains(name)) continue;
        seen.insert(name);
        // Only rows whose media lie in the media folder name a file there: a confidential media
        // gets its stored name by the same clock rule but no file, so its row may carry the
        // name of another document's file.
        const auto hit =
            s.scalar(QStringLiteral("SELECT 1 FROM TabSerialNo WHERE FileWithExt = ? AND Folder = 1 LIMIT 1"), {name});
        if (!hit) return std::nullopt;
        // An invalid value means no row matched, so the file is free to remove; any value means a
        // row still names it.
        if (!hit->isValid()) out << name;
    }
    return out;
}

QStringList Remove(const QStringList& names, const QString& tag) {
    QStringList failed;
    for (const QString& name : names) {
        if (!SafeName::IsBareName(name)) continue;
        const QString path = ModHeader::ServerMediaPath + name;
        // QFileInfo::exists follows links and is false for a dangling symlink, so the isSymLink
        // check still lets such a link be removed.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;   // gone counts as removed
        QFile f(path);
        if (!f.remove()) {
            // The file error code becomes the log number, and the path with Qt's message becomes
            // the text.
            ModErrLog::CheckDatabase(f.error(), QStringLiteral("%1: %2").arg(path, f.errorString()), tag);
            failed << name;
        }
    }
    return failed;
}

// For example, "Document" with kept {"a.jpg"} gives "Document Deleted, But These Files Could Not
// Be Removed: " followed by the media folder path and a.jpg.
QString KeptMessage(const QString& what, const QStringList& kept) {
    QStringList paths;
    for (const QString& name : kept) paths << ModHeader::ServerMediaPath + name;
    return what + QStringLiteral(" Deleted, But These Files Could Not Be Removed: ") + paths.join(QStringLiteral(", "));
}

}  // namespace MediaFiles
