#pragma once
// The access log (TabLog): one row per login, written when the user leaves.
namespace ModLog {
void TagLog();
// Empty the access log or the error log. Only an administrator may; anyone else changes nothing.
// True when the rows went; a failure is in the error log.
bool DeleteLog();
bool DeleteLogErr();
}
