#pragma once
// Splits a Windows parameter string into arguments as the C runtime does: blanks and tabs separate
// arguments outside double quotes; 2n backslashes before a quote give n backslashes and the quote
// opens or closes, 2n+1 give n backslashes and a literal quote; other backslashes are literal. The
// Linux process start uses it, so both platforms hand the helper core the same arguments. No Qt.
#include <string>
#include <vector>

namespace vornak {

std::vector<std::string> splitWindowsParameters(const std::string& parameters);

// The argument written so that the split above (and CommandLineToArgvW) gives it back unchanged:
// quoted when empty or holding blanks or quotes, backslashes before a quote or the closing quote
// doubled.
std::string quoteWindowsArgument(const std::string& argument);

}  // namespace vornak
