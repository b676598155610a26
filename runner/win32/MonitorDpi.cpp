/*
 * Reads a monitor's effective DPI from the horizontal value, with 96 replacing a failure or zero.
 */
#ifdef _WIN32
#include "MonitorDpi.h"

#include <shellscalingapi.h>

namespace vornak::runner::win32 {

UINT EffectiveMonitorDpi(HMONITOR monitor) {
    UINT x = 96, y = 96;
    if (::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) != S_OK || x == 0) return 96;
    return x;
}

}  // namespace vornak::runner::win32
#endif
