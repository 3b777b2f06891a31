// The menu bar and toolbar commands, the log views and the about window.
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupMenus() {}
