#pragma once
namespace ModSetup {
void LoadSetup();
void SetPaths();
}
