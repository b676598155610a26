#pragma once
// The helper core's local ports for tests that start the real stand-in core.

#include "desktop/LocalCorePorts.h"

namespace vornak::test {

// The system's steps, but new ports come from below the system's ephemeral range. Every process on
// the machine takes ephemeral ports all the time (the near end of each loopback connect, each
// listener on port 0), so between the choice and the core's own bind a parallel test could take
// the chosen port and the start would fail. Below that range no socket lands unless asked for by
// number.
LocalPortSteps corePortStepsOutsideEphemeralRange();

}  // namespace vornak::test
