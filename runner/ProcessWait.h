#pragma once
#include <cstdint>

namespace vornak::runner {

// Blocks until the process `pid` has ended. Answers false at once when there is no such process
// (or it cannot be watched), true after a wait. Uses a process file descriptor where the kernel has
// one and polls otherwise.
bool waitForProcessExit(std::uint32_t pid, int pollIntervalMs = 100);

}  // namespace vornak::runner
