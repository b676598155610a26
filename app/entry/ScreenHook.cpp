#include "entry/ScreenHook.h"

namespace vornak {
namespace {
OpenScreenFn& opener() {
    static OpenScreenFn fn;
    return fn;
}
OpenScreenFn& hook() {
    static OpenScreenFn fn;
    return fn;
}
}  // namespace

void setScreenOpener(OpenScreenFn fn) { opener() = std::move(fn); }
const OpenScreenFn& screenOpener() { return opener(); }
void setScreenHook(OpenScreenFn fn) { hook() = std::move(fn); }
const OpenScreenFn& screenHook() { return hook(); }

}  // namespace vornak
