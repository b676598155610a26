#ifndef _WIN32
#include "core/bridge/NativeLibrary.h"

#include <dlfcn.h>

namespace vornak::native {

void* openLibrary(const std::string& absolutePath, std::string& error) {
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error = "refusing to load a library by relative path";
        return nullptr;
    }
    dlerror();
    void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
    }
    return handle;
}

void* findSymbol(void* library, const char* name, std::string& error) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address) {
        const char* e = dlerror();
        error = e ? e : std::string("undefined symbol: ") + name;
    }
    return address;
}

}  // namespace vornak::native
#endif
