// The Windows program's entry point. The command line it is given is ignored: the runner reads the
// process's own (wide) command line, and the window is created hidden whatever the show command.
#ifdef _WIN32
#include "Engine.h"
#include "RunnerEntry.h"

#include <windows.h>

int APIENTRY WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace vornak::runner::win32;
    return RunnerEntry(DefaultEngine(), ::GetCommandLineW());
}
#endif
