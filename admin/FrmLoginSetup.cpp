#include "admin/FrmLoginSetup.h"

FrmLoginSetup::FrmLoginSetup() {
    setObjectName("FrmLoginSetup");
    setWindowTitle(QStringLiteral("Systems User"));
}
