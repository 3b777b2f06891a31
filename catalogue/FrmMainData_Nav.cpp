// Tree navigation and document selection: node clicks, quick search, List1 and List2.
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupNavigation() {}
