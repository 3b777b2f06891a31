// Category commands: the tree pop-up menu and the entries of "Folder Mgmt."
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupCategoryCommands() {}
