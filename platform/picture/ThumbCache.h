#pragma once
// Writing the desktop's shared thumbnail cache (the freedesktop.org Thumbnail Managing Standard).
// The program writes thumbnails it was handed; only the picture helper reads them (a cache file is
// outside input like any picture), with the names and rules of picturewire/ThumbCacheNames.h.
#include <QImage>
#include <QString>

#include "picturewire/ThumbCacheNames.h"

namespace Thumbnails {

// Puts thumbnail into the cache as file's thumbnail of size, with the file's URI and modification
// time; written beside its place (0600) and renamed into it, so no reader sees half a file. False
// when it could not be written.
bool WriteCached(const QString& file, int size, const QImage& thumbnail);

}  // namespace Thumbnails
