// The thumbnail strip: cells, layouts, scroll bar and ClearColor.
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupStrip() {}
