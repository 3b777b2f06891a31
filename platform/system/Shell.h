#pragma once
// Opening a file with the program the desktop associates with it. Never a command line.
#include <QString>
#include <functional>

namespace Shell {
bool Open(const QString& path);
// Tests: record instead of opening; nullptr restores the desktop.
void setHandler(std::function<bool(const QString&)> h);
}
