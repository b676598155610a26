#include "routing/GeoIdna.h"

#include <idn2.h>

#include <cstdlib>

namespace vornak {

std::optional<QString> geoHostToAscii(const QString& host) {
    if (host.isEmpty()) return std::nullopt;
    // Without the STD3 rules: a rule may name a host with "_", which those rules would map away.
    char* output = nullptr;
    const int status = idn2_to_ascii_8z(host.toUtf8().constData(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (status != IDN2_OK) {
        std::free(output);
        return std::nullopt;
    }
    const QString ascii = QString::fromLatin1(output);
    std::free(output);
    return ascii;
}

}  // namespace vornak
