#pragma once
#ifdef _WIN32
#include <windows.h>

namespace vornak::runner::win32 {

// The monitor's effective DPI (96 = 100 %); 96 when the system cannot say.
UINT EffectiveMonitorDpi(HMONITOR monitor);

}  // namespace vornak::runner::win32
#endif
