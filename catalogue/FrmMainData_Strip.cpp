// The thumbnail strip: cells, layouts, scroll bar and ClearColor.
#include "catalogue/FrmMainData.h"

#include "records/ModCUT.h"

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupStrip() {}

void FrmMainData::ClearThumCUT() {}
void FrmMainData::DisplayThumCUT() {}
void FrmMainData::LoadThumCtlCUT(int) {}
void FrmMainData::SusunThumCUT() {}
void FrmMainData::SetScrollThumCUT() {}
void FrmMainData::ClearDataCUT() {}
void FrmMainData::ClearColor() {}
void FrmMainData::SetThumLayout(bool) {}
void FrmMainData::VScr_Change() {}
void FrmMainData::VScr_Scroll() {}

namespace ModCUT {
void ClearThumCUT() { Form<FrmMainData>().ClearThumCUT(); }
void DisplayThumCUT() { Form<FrmMainData>().DisplayThumCUT(); }
void LoadThumCtlCUT(int k) { Form<FrmMainData>().LoadThumCtlCUT(k); }
void SusunThumCUT() { Form<FrmMainData>().SusunThumCUT(); }
void SetScrollThumCUT() { Form<FrmMainData>().SetScrollThumCUT(); }
void ClearDataCUT() { Form<FrmMainData>().ClearDataCUT(); }
}  // namespace ModCUT
