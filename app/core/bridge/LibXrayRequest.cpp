#include "core/bridge/LibXrayRequest.h"

namespace vornak {

LibXrayRequest LibXrayRequest::make(LibXrayMethod m, std::optional<Json> p) {
    LibXrayRequest r;
    r.apiVersion = currentApiVersion;
    r.method = m;
    r.payload = std::move(p);
    return r;
}

Json LibXrayRequest::toJson() const {
    Json out = Json::object();
    if (apiVersion) out["apiVersion"] = *apiVersion;
    if (method) out["method"] = toStd(wireName(*method));
    if (payload) out["payload"] = *payload;
    return out;
}

std::string LibXrayRequest::toText() const { return dumpJson(toJson(), 2); }

Expected<LibXrayRequest, LibXrayError> LibXrayRequest::fromJson(const Json& object) {
    auto typeError = [](const QString& text) { return unexpected(LibXrayError{LibXrayErrorKind::type, text}); };
    if (!object.is_object()) return typeError(QStringLiteral("request: expected object"));
    LibXrayRequest r;
    auto version = json::optInt(object, "apiVersion");
    if (!version) return typeError(version.error());
    r.apiVersion = *version;
    auto methodName = json::optString(object, "method");
    if (!methodName) return typeError(methodName.error());
    auto method = libXrayMethodFromWireName(*methodName);
    if (!method) return unexpected(method.error());
    r.method = *method;
    if (auto it = object.find("payload"); it != object.end() && !it->is_null()) {
        if (!it->is_object()) return typeError(QStringLiteral("payload: expected object"));
        r.payload = *it;
    }
    return r;
}

}  // namespace vornak
