#ifdef _WIN32
#include "Console.h"

#include "Engine.h"

#include <cstdio>
#include <io.h>
#include <iostream>

#include <windows.h>

namespace vornak::runner::win32 {

void PrepareConsole(Engine& engine) {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) AttachDebugConsole(engine);
}

void AttachDebugConsole(Engine& engine) {
    if (!::AllocConsole()) return;
    if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    engine.ResyncOutputStreams();
}

}  // namespace vornak::runner::win32
#endif
