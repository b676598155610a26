#pragma once
// The opened core library and one call into it. Used only on the library worker thread.
#include "common/Expected.h"
#include "core/bridge/LibXrayError.h"

#include <QString>
#include <memory>
#include <string>
#include <string_view>

namespace vornak {

// The library's two C exports, each looked up at its first use and kept from then on. A failed
// lookup fails that call only; the next call looks again.
class LibXrayBindings {
public:
    using InvokeFn = char* (*)(char*);
    using FreeFn = void (*)(char*);

    explicit LibXrayBindings(void* library) : library_(library) {}
    Expected<InvokeFn, LibXrayError> invoke();
    Expected<FreeFn, LibXrayError> free();

private:
    void* library_;
    InvokeFn invoke_ = nullptr;
    FreeFn free_ = nullptr;
};

// The opened library. It stays open for the rest of the run.
class LibXrayLibrary {
public:
    // Opens the library file at `absolutePath`; `logicalName` names it in error texts.
    static Expected<std::unique_ptr<LibXrayLibrary>, LibXrayError> open(const QString& absolutePath,
                                                                        const QString& logicalName);
    LibXrayBindings& bindings() { return bindings_; }

private:
    explicit LibXrayLibrary(void* handle) : bindings_(handle) {}
    LibXrayBindings bindings_;
};

// The library slot of one worker thread: opened at the first call; when opening fails nothing is
// kept and the next call tries again.
class LibXrayLibrarySlot {
public:
    LibXrayLibrarySlot(QString absolutePath, QString logicalName)
        : path_(std::move(absolutePath)), logicalName_(std::move(logicalName)) {}
    Expected<LibXrayLibrary*, LibXrayError> get();
    const QString& path() const { return path_; }

private:
    QString path_;
    QString logicalName_;
    std::unique_ptr<LibXrayLibrary> library_;
};

// One call: copies the UTF-8 request into C heap memory, calls CGoInvoke, reads the answer as strict
// UTF-8, hands the answer back to CGoFree and frees the request memory, whatever failed on the way.
Expected<QString, LibXrayError> cgoInvoke(LibXrayLibrarySlot& slot, std::string_view requestUtf8);

}  // namespace vornak
