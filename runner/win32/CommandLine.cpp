#ifdef _WIN32
#include "CommandLine.h"

#include <windows.h>
#include <shellapi.h>

namespace vornak::runner::win32 {

std::optional<std::vector<std::wstring>> SplitCommandLine(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(commandLine, &count);
    if (!argv) return std::nullopt;
    std::vector<std::wstring> args(argv, argv + count);
    ::LocalFree(argv);
    return args;
}

std::string WideToUtf8(const wchar_t* text) {
    if (!text || !*text) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), length, nullptr, nullptr) <= 0)
        return {};
    utf8.resize(static_cast<std::size_t>(length) - 1);  // the terminating zero
    return utf8;
}

std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }

std::vector<std::string> CollectEntrypointArguments(const wchar_t* commandLine) {
    auto args = SplitCommandLine(commandLine ? commandLine : ::GetCommandLineW());
    std::vector<std::string> result;
    if (!args) return result;
    for (std::size_t i = 1; i < args->size(); ++i) result.push_back(WideToUtf8((*args)[i]));
    return result;
}

}  // namespace vornak::runner::win32
#endif
