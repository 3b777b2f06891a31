#include "core/ModCopyFolder.h"

#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "core/ModHeader.h"

namespace fs = std::filesystem;

namespace ModCopyFolder {
namespace {

fs::path tempFolder() { return fs::path(ModHeader::TempFolder.toStdString()); }

// The two operations fall back on each other once at most: a plain file where the folder
// should be must not send them round for ever.
enum class Made { Yes, Exists, Failed };

Made createOnce() {
    std::error_code ec;
    const fs::path p = tempFolder();
    if (p.empty()) return Made::Failed;
    // Made with its final mode in one step: there is no moment at which others may look in. A
    // umask can only take bits away, so the mode is fixed up only when it left the owner short.
    const QByteArray name = QFile::encodeName(ModHeader::TempFolder);
    if (::mkdir(name.constData(), S_IRWXU) == 0) {
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && (st.st_mode & 07777) != S_IRWXU) ::chmod(name.constData(), S_IRWXU);
        return Made::Yes;
    }
    return fs::exists(fs::symlink_status(p, ec)) ? Made::Exists : Made::Failed;
}

// Only a real folder is ours to delete; anything else under that name is left alone.
bool removeFolder() {
    std::error_code ec;
    const fs::path p = tempFolder();
    if (p.empty() || !fs::is_directory(fs::symlink_status(p, ec))) return false;
    fs::remove_all(p, ec);
    return !ec;
}

}  // namespace

bool MakeTempFolder() {
    Made m = createOnce();
    if (m == Made::Exists && removeFolder()) m = createOnce();
    std::error_code ec;
    return m == Made::Yes && fs::is_directory(fs::symlink_status(tempFolder(), ec));
}

void DelTempFolder() {
    std::error_code ec;
    const fs::path p = tempFolder();
    if (p.empty()) return;
    if (!fs::exists(fs::symlink_status(p, ec))) {
        // As before: a missing folder is made and deleted again, which simply leaves none.
        if (createOnce() != Made::Yes) return;
    }
    removeFolder();
}

}  // namespace ModCopyFolder
