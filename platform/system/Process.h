#pragma once
// Ending the program. Tests record the request instead of leaving their own event loop.
#include <functional>

namespace Process {
void End(int code = 0);
void setHandler(std::function<void(int)> h);   // nullptr restores the real exit
// The caller runs on the window's thread (the application's); false while there is no application.
bool OnWindowThread();
}
