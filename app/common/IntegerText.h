#pragma once
// Integers that backends and stored markers write as text.
#include <QString>
#include <optional>

namespace vornak {

// An integer written in decimal, or in hexadecimal after "0x", with an optional sign and blanks
// around it; none for anything else (a fraction, an empty text, a value past 64 bits).
std::optional<qint64> parseIntegerText(const QString& text);

}  // namespace vornak
