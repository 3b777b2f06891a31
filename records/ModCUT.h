#pragma once
// Record operations on the shown document and its media.
namespace ModCUT {
// With ChkAnyDoc: whether any document exists. Otherwise: whether the entry window's serial
// number is taken, compared without letter case. When the check cannot run, a serial counts as
// taken, so nothing is filed twice.
bool ChkDataCUT();
}
