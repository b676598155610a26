#pragma once
// The process command line as the application code receives it: split by the shell's standard
// rules and converted to UTF-8.
#ifdef _WIN32
#include <optional>
#include <string>
#include <vector>

namespace vornak::runner::win32 {

// Splits a command line the way the shell does (program path first); nothing when it fails.
std::optional<std::vector<std::wstring>> SplitCommandLine(const wchar_t* commandLine);

// UTF-8 form of a UTF-16 text; empty when the text is absent or empty, or not valid UTF-16 (an
// unpaired surrogate, for example).
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);

// Every argument after the program path, in order, in UTF-8; an argument that is not valid UTF-16
// keeps its place as an empty string. Empty when the splitting fails. Reads the process's own
// command line unless one is given.
std::vector<std::string> CollectEntrypointArguments(const wchar_t* commandLine = nullptr);

}  // namespace vornak::runner::win32
#endif
