#pragma once
// The platform's dynamic loader behind a narrow, Qt-free interface. Libraries are opened by
// absolute path only: the client runs elevated, and a name search would let a library planted in
// the working folder or on PATH run with its rights.
#include <string>

namespace vornak::native {

// Opens the library at `absolutePath` (UTF-8). Gives a handle, or nullptr with `error` set.
void* openLibrary(const std::string& absolutePath, std::string& error);
// Looks up an export. Gives its address, or nullptr with `error` set.
void* findSymbol(void* library, const char* name, std::string& error);

}  // namespace vornak::native
