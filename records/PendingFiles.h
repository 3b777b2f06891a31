#pragma once
// The files a save is about to create in the shared media folder, noted in a list in this
// workstation's own program folder until the save's transaction has ended. A process killed
// between its copies and its commit leaves the list behind; the next start removes each listed
// file that no media row names. Only this workstation's own list is ever read, so the files
// other workstations are copying for their own saves are never touched.
#include <QString>
#include <QStringList>

namespace PendingFiles {

// The list: a file in the program folder (ModHeader::AppPath).
QString ListPath();
// Replaces the list with these bare names (files of the media folder), written whole and
// flushed to disk before it returns. False when it cannot be written: the save must then not
// copy, as a crash would leave files nobody knows of.
bool Note(const QStringList& names);
// Empties the list (the save's transaction has committed or rolled back). False when the list
// is still there.
bool Clear();
// Keeps these names on the list until the next start, whatever later saves note or clear: a
// save whose commit was never confirmed and could not be checked either leaves its copies to
// the next start, which removes those no media row names.
void Hold(const QStringList& names);
// At start-up: removes each listed file of the media folder that no media row of the media
// folder names (a confidential media's row names no file), then
// empties the list. A failed lookup keeps the list for the next start (logged). The number of
// files removed.
int Recover();

}  // namespace PendingFiles
