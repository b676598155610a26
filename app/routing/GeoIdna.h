#pragma once
// Host labels to their ASCII form. Pasted names are converted exactly as typed (after lower-casing
// by the caller): no IDNA mapping or normalisation, so what the user sees in the rule list is the
// label they entered, encoded.
#include <QString>

#include <optional>

namespace vornak {

// RFC 3492 Punycode of the text's code points as they stand, without the "xn--" prefix; none when
// the encoding overflows.
std::optional<QString> geoPunycodeEncode(const QString& text);

// An empty label, or one holding a character below U+0021 or U+007F, has no ASCII form; an ASCII
// label stays as it is; any other becomes "xn--" and its Punycode.
std::optional<QString> geoLabelToAscii(const QString& label);

}  // namespace vornak
