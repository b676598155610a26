#include "core/bridge/LibXrayResponse.h"

namespace vornak {

LibXrayResponse LibXrayResponse::invalid() {
    LibXrayResponse r;
    r.error = QStringLiteral("invalid libXray response");
    return r;
}

LibXrayResponse LibXrayResponse::parse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

LibXrayResponse LibXrayResponse::parse(std::string_view utf8) {
    auto decoded = parseJson(utf8);
    if (!decoded || !decoded->is_object()) return invalid();
    const Json& object = *decoded;
    auto success = object.find("success");
    auto error = object.find("error");
    if (success == object.end() || !success->is_boolean()) return invalid();
    if (error == object.end() || !error->is_string()) return invalid();
    LibXrayResponse r;
    if (auto data = object.find("data"); data != object.end() && !data->is_null()) {
        if (!data->is_object()) return invalid();
        r.data = *data;
    }
    r.success = success->get<bool>();
    r.error = qstr(*error);
    return r;
}

Json LibXrayResponse::toJson() const {
    Json out = Json::object();
    out["success"] = success;
    if (data) out["data"] = *data;
    out["error"] = toStd(error);
    return out;
}

}  // namespace vornak
