#include "common/Json.h"

#include <cmath>
#include <limits>

namespace vornak {

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

QByteArray dumpJsonBytes(const Json& value, int indent) { return QByteArray::fromStdString(dumpJson(value, indent)); }

namespace {
// Parsing is iterative, but copying, comparing and writing a value recurse once per level: text
// nested deep enough would exhaust the stack later, far from where it came in.
constexpr int kMaxJsonDepth = 512;
struct TooDeep {};
}  // namespace

Expected<Json> parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxJsonDepth) throw TooDeep{};
            return true;
        });
    } catch (const Json::exception& e) {
        return failure(QString::fromUtf8(e.what()));
    } catch (const TooDeep&) {
        return failure(QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth));
    }
}

Expected<Json> parseJson(const QByteArray& text) { return parseJson(std::string_view(text.constData(), text.size())); }

namespace json {

namespace {
QString typeError(const char* key, const char* wanted, const Json& v) {
    return QStringLiteral("%1: expected %2, got %3").arg(QString::fromUtf8(key), QString::fromUtf8(wanted), QString::fromUtf8(v.type_name()));
}
const Json* member(const Json& obj, const char* key, bool nullIsMissing) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    if (nullIsMissing && it->is_null()) return nullptr;
    return &*it;
}
}  // namespace

Expected<qint64> toInt(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return failure(QStringLiteral("integer out of range"));
        return v.get<qint64>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            return failure(QStringLiteral("number out of range"));
        return static_cast<qint64>(std::trunc(d));
    }
    return failure(QStringLiteral("expected integer, got %1").arg(QString::fromUtf8(v.type_name())));
}

Expected<double> toDouble(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return failure(QStringLiteral("expected number, got %1").arg(QString::fromUtf8(v.type_name())));
}

Expected<std::optional<qint64>> optInt(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<qint64>{};
    auto r = toInt(*v);
    if (!r) return failure(typeError(key, "integer", *v));
    return std::optional<qint64>{*r};
}

Expected<std::optional<double>> optDouble(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<double>{};
    if (!v->is_number()) return failure(typeError(key, "number", *v));
    return std::optional<double>{v->get<double>()};
}

Expected<std::optional<bool>> optBool(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<bool>{};
    if (!v->is_boolean()) return failure(typeError(key, "boolean", *v));
    return std::optional<bool>{v->get<bool>()};
}

Expected<std::optional<QString>> optString(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<QString>{};
    if (!v->is_string()) return failure(typeError(key, "string", *v));
    return std::optional<QString>{qstr(*v)};
}

Expected<std::optional<QStringList>> optStringList(const Json& obj, const char* key, bool nullIsMissing) {
    const Json* v = member(obj, key, nullIsMissing);
    if (!v) return std::optional<QStringList>{};
    if (!v->is_array()) return failure(typeError(key, "array", *v));
    QStringList out;
    for (const auto& item : *v) {
        if (!item.is_string()) return failure(typeError(key, "array of strings", *v));
        out << qstr(item);
    }
    return std::optional<QStringList>{out};
}

}  // namespace json
}  // namespace vornak
