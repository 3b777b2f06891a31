#pragma once
// Start-up settings: reads the program folder's settings file into the shared variables and
// derives the paths every other module uses.
namespace ModSetup {
// Reads section "SYSTEM" of AppPath + "/QV.ini". A missing file, or one without a section named
// exactly "SYSTEM", leaves every setting (the database password too) empty.
void LoadSetup();
// TVImagePath, TempDir, TempFolder and FormatFilter from the settings and AppPath.
void SetPaths();
}
