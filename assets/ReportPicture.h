#pragma once
// The picture of the document summary report's header: a folder holding media.
#include <QImage>

namespace Pictures {
// 160 x 160 pixels: an open folder with a photograph, a film strip and a note in front of it.
QImage MediaFolder();
}
