// Loading the media list of the shown document.
#include "records/ModCUT.h"

namespace ModCUT {

void SetPreThumCUT() {}
bool DisplayBlob(const QString&, const QString&) { return false; }
bool DisplayBlob(const QString& serialNo, int index) { return DisplayBlob(serialNo, QString::number(index)); }

}  // namespace ModCUT
