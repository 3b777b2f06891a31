// Commands: document and category commands, the pop-up menus, the menus and the toolbar.
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupCommands() {}
