#pragma once
// The working folder (TempDir): made empty at start-up, deleted when the user leaves.
namespace ModCopyFolder {
// Creates TempDir, replacing what an earlier run left there. False when no usable empty
// working folder could be made (start-up then stops with a message).
bool MakeTempFolder();
// Deletes TempFolder with everything in it. Failures are silent: the folder then stays.
void DelTempFolder();
}
