#pragma once
// The two pictures of the about window, drawn in code: the archive's cabinet of filed
// documents, and the kinds of media a document carries.
#include <QImage>

namespace SplashPictures {
QImage Cabinet();   // 120 x 120
QImage Media();     // 120 x 120
}
