// The media pop-up menu of the thumbnail strip.
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupMediaPopup() {}
