#pragma once
// Small stored values around the configuration: the kind of a stored entry, the latency probe
// address choice with the stored latency settings, and the decoders used for stored JSON.
#include "common/Base64Json.h"
#include "core/config/ConfigEnums.h"
#include "core/config/XrayRecordSchema.h"

#include <QByteArray>

namespace vornak {

// The address latency probes fetch through a candidate entry.
enum class PingUrl { cloudflare, google };
QString pingUrlLabel(PingUrl url);    // "Cloudflare", "Google": what the settings store
QString pingUrlAddress(PingUrl url);  // the probed HTTPS address (a build setting)
// The member whose label equals `name` exactly, or none.
std::optional<PingUrl> pingUrlFromName(QStringView name);

// The stored latency settings (the JSON inside the preference "pingState"). Not validated here:
// the reader of the latency settings clamps the time-out and checks the label.
struct PingStateSetting : JsonRecord<PingStateSetting> {
    std::optional<double> timeout;  // seconds
    std::optional<QString> url;     // a PingUrl label
    static const schema::Table<PingStateSetting>& table();
    bool operator==(const PingStateSetting&) const = default;
};

// The number of bytes an unpadded URL-safe base64 text decodes to, or none when it is not one
// (other characters, "=" padding included, an impossible length, or the empty text).
std::optional<qsizetype> base64UrlDecodedLength(const QString& text);

inline bool isNonEmptyText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace vornak
