#pragma once
class QApplication;
namespace Startup {
// Finds the program folder, reads the settings and starts the first window; the exit code.
int Run(QApplication& app);
// Makes the login window hand a good login on to the session: the catalogue window, its controls
// made while the password is checked, shown until the user leaves, and then the program's end.
// Run does it before the login window shows; tests that log in through the window do it too.
void HandOnLogin();
}
