/*
 * Opens a local path with the desktop's associated program, unless a handler was set, which then
 * receives the path instead.
 */
#include "platform/system/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace Shell {
namespace { std::function<bool(const QString&)> handler; }
bool Open(const QString& path) {
    if (handler) return handler(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
void setHandler(std::function<bool(const QString&)> h) { handler = std::move(h); }
}
