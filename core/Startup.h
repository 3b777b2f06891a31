#pragma once
class QApplication;
namespace Startup {
// Finds the program folder, reads the settings and starts the first window; the exit code.
int Run(QApplication& app);
}
