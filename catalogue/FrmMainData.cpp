#include "catalogue/FrmMainData.h"

#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"
#include "core/ModLog.h"

FrmMainData::FrmMainData() {
    setObjectName("FrmMainData");
    setWindowTitle(QStringLiteral("Quorvane - Cartolex V2.3"));
}

void FrmMainData::Form_Unload(bool&) {
    if (!ModHeader::LoginDate.isEmpty() && !ModHeader::LoginTime.isEmpty()) ModLog::TagLog();
    ModCopyFolder::DelTempFolder();
}
