#pragma once
#include <QString>
#include <optional>

class QApplication;
class QTextStream;

namespace Startup {
// Finds the program folder, reads the settings and starts the first window; the exit code.
int Run(QApplication& app);
// Makes the login window hand a good login on to the session: the catalogue window, its controls
// made while the password is checked, shown until the user leaves, and then the program's end.
// Run does it before the login window shows; tests that log in through the window do it too.
void HandOnLogin();

// What the start reads of the archive before the login window shows, in its order (the shared
// settings loaded and handed over). Neither reads in proportion to the archive's size: the
// whole file is checked later, off the start's path, and the key's sample reads only the first
// bytes of the media it tries.
// The archive opens, its schema reads and a small table answers; a damaged file is repaired
// first (what the repair did is said on err and, with a screen, in a window). The message when
// the archive cannot be used; nothing when it can.
std::optional<QString> CheckArchive(QTextStream& err);
// The tables and indexes added since the archive was made, and the key's check value noted
// when the archive has none and its sealed media agree: what the start tells of the key when
// they do not, or the key is not the archive's; empty otherwise.
QString BringUpToDate();
}
