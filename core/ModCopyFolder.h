#pragma once
// The working folder (TempDir): made empty at start-up, deleted when the user leaves.
namespace ModCopyFolder {
// Creates TempDir, replacing what an earlier run left there. False when no usable empty
// working folder could be made (start-up then stops with a message).
bool MakeTempFolder();
// Deletes TempFolder with everything in it. Failures are silent: the folder then stays.
void DelTempFolder();
// Creates the folder that FrmDir's txtPath names (its New Folder). One that cannot be made is
// reported ("Folder Existed ! Set a new name." when something of that name is there, else the
// system's reason) and txtPath goes back to FrmDir's PathBeforeNew, so Save never hands back a
// folder that does not exist.
void MakeFolder();
}
