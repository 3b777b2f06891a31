#pragma once
#include <QString>

namespace ModGUID {
// A fresh GUID as 32 upper-case hexadecimal digits, no braces or hyphens; "" on failure.
QString NewGUIDString();
// Deletes every file directly in the folder (sub-folders stay). True when the folder exists and
// holds no file afterwards.
bool ClearFolder(QString folder);
}
