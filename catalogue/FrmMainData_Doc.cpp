// Document commands: add media, update, delete, print and save all media.
#include "catalogue/FrmMainData.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupDocumentCommands() {}
