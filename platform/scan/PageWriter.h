#pragma once
// Multi-page files from the page buffer, one page read at a time: PDF through QPdfWriter (each
// page at its paper size, pixels / dpi) and TIFF through libtiff. Each writes under a temporary
// name beside the target and renames it into place only when every page has been written; a
// failure leaves no file.
#include <QString>
#include <functional>

#include "platform/scan/PageBuffer.h"

namespace Scan {

// TIFF compressions as the scanning window numbers them.
enum TiffCompression { TiffLzw = 0, TiffCcitt3 = 1, TiffCcitt4 = 2, TiffPackBits = 3, TiffNone = 4 };

// Called after each page written (n of count).
using PageProgress = std::function<void(int n, int count)>;

bool WritePdf(const PageBuffer& pages, const QString& path, const PageProgress& progress = {});
// CCITT compressions apply to black-and-white pages; other pages use LZW, so no page loses colours.
bool WriteTiff(const PageBuffer& pages, const QString& path, int compression, const PageProgress& progress = {});

}  // namespace Scan
