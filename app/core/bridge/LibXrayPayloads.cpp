#include "core/bridge/LibXrayPayloads.h"

#include "core/bridge/LibXrayRequest.h"

namespace vornak {
namespace {

Unexpected<LibXrayError> typeError(const QString& message) {
    return unexpected(LibXrayError{LibXrayErrorKind::type, message});
}

// UTF-8 for the library: an unpaired surrogate becomes U+FFFD (not "?").
std::string utf8(const QString& text) {
    if (text.isValidUtf16()) return toStd(text);
    QString fixed = text;
    for (qsizetype i = 0; i < fixed.size(); ++i) {
        const QChar c = fixed.at(i);
        if (c.isHighSurrogate() && i + 1 < fixed.size() && fixed.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            fixed[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return toStd(fixed);
}

#define VORNAK_READ(target, expr)              \
    do {                                       \
        auto _r = (expr);                      \
        if (!_r) return typeError(_r.error()); \
        target = *_r;                          \
    } while (false)

// The list under `key` (missing or null: empty); anything else but a list of objects is a type error.
Expected<std::vector<const Json*>, LibXrayError> objectList(const Json& object, const char* key) {
    std::vector<const Json*> out;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return out;
    if (!it->is_array()) return typeError(QStringLiteral("%1: expected array").arg(QLatin1String(key)));
    for (const auto& item : *it) {
        if (!item.is_object())
            return typeError(QStringLiteral("%1: expected array of objects").arg(QLatin1String(key)));
        out.push_back(&item);
    }
    return out;
}

}  // namespace

Json PingBatchConfig::toJson() const { return Json{{"xrayJson", utf8(xrayJson)}}; }

Expected<PingBatchConfig, LibXrayError> PingBatchConfig::fromJson(const Json& object) {
    PingBatchConfig c;
    std::optional<QString> text;
    VORNAK_READ(text, json::optString(object, "xrayJson"));
    c.xrayJson = text.value_or(QString());
    return c;
}

Json PingBatchRequest::toJson() const {
    Json out = Json::object();
    Json list = Json::array();
    for (const auto& c : configs) list.push_back(c.toJson());
    out["configs"] = std::move(list);
    out["timeout"] = timeout;
    out["url"] = utf8(url);
    if (locationUrl) out["locationUrl"] = utf8(*locationUrl);
    return out;
}

Expected<PingBatchRequest, LibXrayError> PingBatchRequest::fromJson(const Json& object) {
    if (!object.is_object()) return typeError(QStringLiteral("pingBatch payload: expected object"));
    PingBatchRequest r;
    auto items = objectList(object, "configs");
    if (!items) return unexpected(items.error());
    for (const Json* item : *items) {
        auto c = PingBatchConfig::fromJson(*item);
        if (!c) return unexpected(c.error());
        r.configs.push_back(*c);
    }
    std::optional<qint64> timeout;
    VORNAK_READ(timeout, json::optInt(object, "timeout"));
    r.timeout = timeout.value_or(0);
    std::optional<QString> url;
    VORNAK_READ(url, json::optString(object, "url"));
    r.url = url.value_or(QString());
    VORNAK_READ(r.locationUrl, json::optString(object, "locationUrl"));
    return r;
}

Json PingBatchResultItem::toJson() const {
    Json out = Json::object();
    if (success) out["success"] = *success;
    if (delay) out["delay"] = *delay;
    if (error) out["error"] = toStd(*error);
    if (locationJson) out["locationJson"] = toStd(*locationJson);
    if (locationError) out["locationError"] = toStd(*locationError);
    return out;
}

Expected<PingBatchResultItem, LibXrayError> PingBatchResultItem::fromJson(const Json& object) {
    PingBatchResultItem item;
    VORNAK_READ(item.success, json::optBool(object, "success"));
    VORNAK_READ(item.delay, json::optInt(object, "delay"));
    VORNAK_READ(item.error, json::optString(object, "error"));
    VORNAK_READ(item.locationJson, json::optString(object, "locationJson"));
    VORNAK_READ(item.locationError, json::optString(object, "locationError"));
    return item;
}

Json PingBatchResult::toJson() const {
    Json list = Json::array();
    for (const auto& r : results) list.push_back(r.toJson());
    return Json{{"results", std::move(list)}};
}

Expected<PingBatchResult, LibXrayError> PingBatchResult::fromJson(const Json& object) {
    if (!object.is_object()) return typeError(QStringLiteral("pingBatch data: expected object"));
    PingBatchResult r;
    auto items = objectList(object, "results");
    if (!items) return unexpected(items.error());
    for (const Json* item : *items) {
        auto parsed = PingBatchResultItem::fromJson(*item);
        if (!parsed) return unexpected(parsed.error());
        r.results.push_back(*parsed);
    }
    return r;
}

Json FreePortsRequest::toJson() const { return Json{{"count", count}}; }

Expected<FreePortsResult, LibXrayError> FreePortsResult::fromJson(const Json& object) {
    if (!object.is_object()) return typeError(QStringLiteral("getFreePorts data: expected object"));
    FreePortsResult r;
    auto it = object.find("ports");
    if (it == object.end() || it->is_null()) return r;
    if (!it->is_array()) return typeError(QStringLiteral("ports: expected array"));
    for (const auto& p : *it) {
        auto port = json::toInt(p);
        if (!port) return typeError(QStringLiteral("ports: ") + port.error());
        r.ports << static_cast<int>(*port);
    }
    return r;
}

Json ShareLinksRequest::toJson() const { return Json{{"text", utf8(text)}}; }

Json RunXrayPayload::toJson() const {
    Json out = Json::object();
    if (xrayJson) out["xrayJson"] = utf8(*xrayJson);
    if (maxMemory) out["maxMemory"] = *maxMemory;
    return out;
}

Expected<RunXrayPayload, LibXrayError> RunXrayPayload::fromJson(const Json& object) {
    if (!object.is_object()) return typeError(QStringLiteral("runXray payload: expected object"));
    RunXrayPayload p;
    VORNAK_READ(p.xrayJson, json::optString(object, "xrayJson"));
    VORNAK_READ(p.maxMemory, json::optInt(object, "maxMemory"));
    return p;
}

Expected<CoreLaunchRequest, LibXrayError> CoreLaunchRequest::fromInvokeText(const QString& text) {
    auto decoded = parseJson(text.toUtf8());
    if (!decoded) return unexpected(LibXrayError{LibXrayErrorKind::decoding, decoded.error()});
    if (!decoded->is_object()) return typeError(QStringLiteral("runXray request: expected object"));
    auto request = LibXrayRequest::fromJson(*decoded);
    if (!request) return unexpected(request.error());
    auto payload = RunXrayPayload::fromJson(request->payload.value_or(Json::object()));
    if (!payload) return unexpected(payload.error());
    CoreLaunchRequest out;
    out.method = request->method;
    out.payload = *payload;
    return out;
}

#undef VORNAK_READ

}  // namespace vornak
