#include "admin/FrmSource.h"

FrmSource::FrmSource() {
    setObjectName("FrmSource");
    setWindowTitle(QStringLiteral("Documents Source"));
}
