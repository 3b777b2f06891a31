#pragma once
// Pauses that keep the window system responsive (the please-wait window's half second). Tests
// turn them off so nothing waits on a timer.
namespace Wait {
void Delay(int ms);
void setEnabled(bool on);
bool enabled();
}
