#pragma once
// The current user's secrets in one file protected with DPAPI: the file holds every entry as one
// UTF-8 JSON object, protected for the current user (no entropy, no description, no flags).
// Plain C++ and Win32 only.
#ifdef _WIN32

#include <optional>
#include <string>

namespace vornak::win32 {

struct DpapiError {
    bool corrupted = false;  // the protected data can no longer be opened
    unsigned long code = 0;
    std::string text;
};

bool dpapiProtect(const std::string& plain, std::string& blob, DpapiError& error);
bool dpapiUnprotect(const std::string& blob, std::string& plain, DpapiError& error);

class DpapiStore {
public:
    explicit DpapiStore(std::wstring filePath) : path_(std::move(filePath)) {}

    // `value` is left empty when the key has no entry.
    bool read(const std::string& key, std::optional<std::string>& value, DpapiError& error);
    bool write(const std::string& key, const std::string& value, DpapiError& error);
    // A missing key or file counts as removed; a file that can no longer be opened is removed whole,
    // since none of its entries can be read again.
    bool remove(const std::string& key, DpapiError& error);

private:
    bool load(std::string& json, bool& exists, DpapiError& error) const;
    bool save(const std::string& json, DpapiError& error) const;

    std::wstring path_;
};

}  // namespace vornak::win32

#endif
