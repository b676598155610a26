/*
 * Converts single JSON values for the record tables and reports mismatches. Strict readers carry
 * the path of the value and throw ReadFailure through typeFailure; readTextList takes no path and
 * returns none instead.
 */
#include "core/config/XrayRecordSchema.h"

#include <cmath>
#include <limits>

namespace vornak::schema {

// Paths grow from the root, whose path is empty: "dns", then "dns.servers", "dns.servers[0]" and
// "dns.servers[0].port".
Path child(const Path& path, const char* key) { return path.empty() ? Path(key) : path + '.' + key; }
Path child(const Path& path, const std::string& key) { return path.empty() ? key : path + '.' + key; }
Path element(const Path& path, size_t index) { return path + '[' + std::to_string(index) + ']'; }

// Always leaves by throwing, which is why readers can end with this call and return nothing after
// it.
void typeFailure(const Path& path, const char* wanted, const Json& got) {
    const QString where = path.empty() ? QStringLiteral("(root)") : fromStd(path);
    throw ReadFailure{QStringLiteral("%1: expected %2, got %3").arg(where, QString::fromUtf8(wanted), QString::fromUtf8(got.type_name()))};
}

qint64 Kind<qint64>::read(const Json& v, const Path& p) {
    if (v.is_number_integer()) {
        // Checked before the signed conversion, where 9223372036854775808 would turn negative.
        if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            typeFailure(p, "whole number within 64 bits", v);
        return v.get<qint64>();
    }
    if (v.is_number_float()) {
        // The fraction is cut toward zero, so 53.9 gives 53 and -0.5 gives 0. The range test must
        // precede the cast, which is undefined for values that do not fit.
        const double d = std::trunc(v.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            typeFailure(p, "whole number within 64 bits", v);
        return static_cast<qint64>(d);
    }
    typeFailure(p, "whole number", v);
}

QStringList Kind<QStringList>::read(const Json& v, const Path& p) {
    if (!v.is_array()) typeFailure(p, "list of texts", v);
    QStringList out;
    out.reserve(qsizetype(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
        // One element of another type fails the whole list, and the path names its index.
        if (!v[i].is_string()) typeFailure(element(p, i), "text", v[i]);
        out << qstr(v[i]);
    }
    return out;
}

Json Kind<QStringList>::write(const QStringList& list) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(static_cast<size_t>(list.size()));
    for (const QString& s : list) out.push_back(jsonString(s));
    return out;
}

QString readPortText(const Json& value, const Path& path) {
    if (value.is_string()) return qstr(value);
    if (value.is_number_integer()) return QString::number(Kind<qint64>::read(value, path));
    if (value.is_number_float()) {
        // 53.0 is a port; 53.5 is none, and cutting it would make one up.
        const double d = value.get<double>();
        // Infinity equals its own truncation, so it needs the separate finite test.
        if (std::isfinite(d) && d == std::trunc(d)) return QString::number(Kind<qint64>::read(value, path));
    }
    typeFailure(path, "port text or whole number", value);
}

std::optional<QStringList> readTextList(const Json& value) {
    if (value.is_string()) {
        QStringList out;
        // "h2, ,http/1.1" gives "h2" and "http/1.1"; a lone comma gives an empty list, not none.
        for (const QString& part : qstr(value).split(QLatin1Char(','))) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty()) out << trimmed;
        }
        return out;
    }
    if (value.is_array()) {
        QStringList out;
        // The number 443 becomes the text "443".
        for (const Json& item : value) out << (item.is_string() ? qstr(item) : fromStd(dumpJson(item, -1)));
        return out;
    }
    return std::nullopt;
}

}  // namespace vornak::schema
