#pragma once
// Start-up settings: reads the program folder's settings file into the shared variables and
// derives the paths every other module uses.
namespace ModSetup {
// Reads section "SYSTEM" of AppPath + "/QV.ini". A missing file, or one without a section named
// exactly "SYSTEM", leaves every setting (the database password too) empty.
// Hands the settings on to the platform layer (HandSettings) either way.
void LoadSetup();
// Hands the database file (ServerDBPath + DBInit) to platform/Db and the key file (KeyFile) to
// platform/Cipher, which read no shared variable themselves. Call it again after changing them.
void HandSettings();
// TVImagePath, TempDir, TempFolder and FormatFilter from the settings and AppPath.
void SetPaths();
}
