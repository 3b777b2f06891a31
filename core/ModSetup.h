#pragma once
#include "platform/db/Db.h"
// Start-up settings: reads the program folder's settings file into the shared variables and
// derives the paths every other module uses.
namespace ModSetup {
// Reads section "SYSTEM" of AppPath + "/QV.ini". A missing file, or one without a section named
// exactly "SYSTEM", leaves every setting (the database password too) empty.
// Hands the settings on to the platform layer (HandSettings) either way.
void LoadSetup();
// Hands the database (DatabaseTarget) to platform/db/Db and the key file (KeyFile) to
// platform/system/Cipher, which read no shared variable themselves. Call it again after changing them.
void HandSettings();
// Whether DBDriver names the server ("POSTGRES", any letter case); empty or "SQLITE": the file.
bool UsesServer();
// The database the settings name: the file ServerDBPath + DBInit, or the server DBHost, DBPort
// (5432 when empty), DBName, DBUser with the password PWD, checked as DBSSLMode (empty is
// "prefer") and DBSSLRootCert say.
Db::Target DatabaseTarget();
// TVImagePath, TempDir, TempFolder and FormatFilter from the settings and AppPath.
void SetPaths();
}
