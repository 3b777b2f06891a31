#include "search/FrmSearchMedia.h"

FrmSearchMedia::FrmSearchMedia() {
    setObjectName("FrmSearchMedia");
    setWindowTitle(QStringLiteral("Search Media"));
}
