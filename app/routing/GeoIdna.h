#pragma once
// Host names typed or pasted by a person, in the ASCII form the core compares names in. The name is
// mapped as browsers map it (UTS #46, non-transitional, the text brought to NFC first), so that a
// decomposed accent, full-width letters or a stray joiner give the name the site really has, and
// what IDNA refuses (a symbol, a broken A-label) is refused here too, instead of becoming a rule
// that can never match.
#include <QString>

#include <optional>

namespace vornak {

// The ASCII form of a host name (labels joined by "."); none when IDNA refuses it.
std::optional<QString> geoHostToAscii(const QString& host);

}  // namespace vornak
