#pragma once
// Payload and answer records of the core-library methods this client uses. Readers take a missing
// key as not set and truncate numbers read into integer fields; a value of another JSON type fails
// the read. Writers emit keys in a fixed order, only those that are set (plus the always-written ones).
#include "common/Json.h"
#include "core/bridge/LibXrayError.h"
#include "core/bridge/LibXrayMethod.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace vornak {

struct PingBatchConfig {
    QString xrayJson;  // a complete Xray configuration text for one entry
    Json toJson() const;
    static Expected<PingBatchConfig, LibXrayError> fromJson(const Json& object);
};

struct PingBatchRequest {
    std::vector<PingBatchConfig> configs;  // at most five; the ping service enforces it
    qint64 timeout = 0;                    // seconds
    QString url;                           // the probe URL
    std::optional<QString> locationUrl;
    Json toJson() const;
    static Expected<PingBatchRequest, LibXrayError> fromJson(const Json& object);
};

struct PingBatchResultItem {
    std::optional<bool> success;
    std::optional<qint64> delay;  // milliseconds
    std::optional<QString> error;
    std::optional<QString> locationJson;
    std::optional<QString> locationError;
    Json toJson() const;
    static Expected<PingBatchResultItem, LibXrayError> fromJson(const Json& object);
};

struct PingBatchResult {
    std::vector<PingBatchResultItem> results;  // one per config, in order
    Json toJson() const;
    static Expected<PingBatchResult, LibXrayError> fromJson(const Json& object);
};

struct FreePortsRequest {
    qint64 count = 0;
    Json toJson() const;
};

struct FreePortsResult {
    QList<int> ports;
    static Expected<FreePortsResult, LibXrayError> fromJson(const Json& object);
};

// The payload of the share-link conversion: one key "text" holding the links.
struct ShareLinksRequest {
    QString text;
    Json toJson() const;
};

struct RunXrayPayload {
    std::optional<QString> xrayJson;
    std::optional<qint64> maxMemory;  // never set by this client
    Json toJson() const;
    static Expected<RunXrayPayload, LibXrayError> fromJson(const Json& object);
};
inline Json runXrayPayloadToJson(const RunXrayPayload& p) { return p.toJson(); }

// What the helper core is started with: the stored runXray request text, read back.
struct CoreLaunchRequest {
    std::optional<LibXrayMethod> method;
    RunXrayPayload payload;
    // Fails with the decoding error (not JSON), a type error (not an object, wrong member types) or
    // the argument error of an unknown method. A text without "payload" gives an empty payload.
    static Expected<CoreLaunchRequest, LibXrayError> fromInvokeText(const QString& text);
};

}  // namespace vornak
