/*
 * Makes fresh GUID strings from QUuid and empties a folder of the files directly in it.
 */
#include "core/ModGUID.h"

#include <QUuid>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ModGUID {

QString NewGUIDString() {
    const QUuid id = QUuid::createUuid();
    if (id.isNull()) return QString();
    return QString::fromLatin1(id.toByteArray(QUuid::Id128)).toUpper();
}

bool ClearFolder(QString folder) {
    std::error_code ec;
    const fs::path dir(folder.toStdString());
    if (folder.isEmpty() || !fs::is_directory(dir, ec)) return false;
    int left = 0;
    // A failed iteration step ends the loop and, through ec, makes the result false.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Sub-folders are skipped and stay; each file that fails to go is counted in left.
        if (it->is_directory(ec)) continue;
        std::error_code rm;
        if (!fs::remove(it->path(), rm) || rm) ++left;
    }
    return !ec && left == 0;
}

}  // namespace ModGUID
