#pragma once
// The runner program's entry on Windows: start mode, network-guard wait, single-instance lock with
// the hand-over to the running window, console and COM, then the hidden main window with the
// engine and the message loop. Answers the process exit code.
#ifdef _WIN32
#include <string>

#include <windows.h>

namespace vornak::runner::win32 {

class Engine;

// `commandLine` is the process's own command line (the one the entry point is given is ignored);
// the engine's data folder is "data" beside the program.
int RunnerEntry(Engine& engine, const wchar_t* commandLine);

// The folder of the running program, without a trailing separator.
std::wstring ProgramFolder();

// Restores and raises the running instance's main window; false when none was found.
bool HandOverToRunningWindow();

}  // namespace vornak::runner::win32
#endif
