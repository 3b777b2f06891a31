#include "core/ModSetup.h"
namespace ModSetup {
void LoadSetup() {}
void SetPaths() {}
}
