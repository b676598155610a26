// Sleeps for the given number of milliseconds, then ends with code 0: a process to wait for.
#include <cstdlib>

#include <windows.h>

int main(int argc, char** argv) {
    ::Sleep(argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 1000);
    return 0;
}
