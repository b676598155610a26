#include "routing/GeoPunycode.h"

#include <QList>

#include <punycode.h>

#include <vector>

namespace vornak {

std::optional<QString> geoPunycodeEncode(const QString& text) {
    const QList<uint> codePoints = text.toUcs4();
    std::vector<punycode_uint> input(codePoints.begin(), codePoints.end());
    // A delta of 32 bits takes at most 10 digits (every digit after the first multiplies the range
    // by at least 10); a shorter buffer only turns an absurd label into "no ASCII form".
    std::vector<char> output(input.size() * 11 + 64);
    size_t length = output.size();
    const int status = punycode_encode(input.size(), input.data(), nullptr, &length, output.data());
    if (status != PUNYCODE_SUCCESS) return std::nullopt;
    return QString::fromLatin1(output.data(), static_cast<qsizetype>(length));
}

std::optional<QString> geoLabelToAscii(const QString& label) {
    if (label.isEmpty()) return std::nullopt;
    bool ascii = true;
    for (QChar c : label) {
        if (c.unicode() < 0x21 || c.unicode() == 0x7F) return std::nullopt;
        if (c.unicode() > 0x7F) ascii = false;
    }
    if (ascii) return label;
    auto encoded = geoPunycodeEncode(label);
    if (!encoded) return std::nullopt;
    return QStringLiteral("xn--") + *encoded;
}

}  // namespace vornak
