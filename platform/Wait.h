#pragma once
// Pauses that keep the window system responsive (the please-wait window's 500 ms). Tests turn
// them off so nothing waits on a timer.
namespace Wait {
void Delay(int ms);
void setEnabled(bool on);
}
