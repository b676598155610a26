#pragma once
// JSON whose text form matters (member order, 64-bit integers, unknown members) uses
// nlohmann::ordered_json. QJsonObject sorts keys and turns big integers into doubles, so it is not
// used for such data.
//
// Reading follows one set of rules everywhere: a missing member is "not set"; a number where a
// whole number is wanted is truncated toward zero; any other wrong type is an error naming the key.
#include "common/Expected.h"
#include "common/Text.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace vornak {

using Json = nlohmann::ordered_json;

// Text with `indent` spaces per level (negative: one line); non-ASCII is written as itself and
// invalid UTF-8 in strings is replaced by U+FFFD instead of failing.
std::string dumpJson(const Json& value, int indent = 2);
QByteArray dumpJsonBytes(const Json& value, int indent = 2);
// Parses JSON text; the error text says where parsing failed.
Expected<Json> parseJson(std::string_view text);
Expected<Json> parseJson(const QByteArray& text);

// Hands each complete member of a top-level JSON object to `member`, in text order, until it answers
// false or the text stops being valid JSON: the members before a fault are still handed over (a
// stored object cut short keeps what it held). A top-level value that is not an object gives none.
void readObjectMembers(std::string_view text,
                       const std::function<bool(const std::string& key, const Json& value)>& member);

// A JSON text of `s` in UTF-8.
Json jsonString(const QString& s);
inline QString qstr(const Json& stringValue) { return fromStd(stringValue.get_ref<const std::string&>()); }

namespace json {

// Typed member reads of an object. Missing member (or JSON null when `nullIsMissing`) → nullopt.
Expected<std::optional<qint64>> optInt(const Json& obj, const char* key, bool nullIsMissing = true);
Expected<std::optional<double>> optDouble(const Json& obj, const char* key, bool nullIsMissing = true);
Expected<std::optional<bool>> optBool(const Json& obj, const char* key, bool nullIsMissing = true);
Expected<std::optional<QString>> optString(const Json& obj, const char* key, bool nullIsMissing = true);
Expected<std::optional<QStringList>> optStringList(const Json& obj, const char* key, bool nullIsMissing = true);

// Value conversions with the same rules.
Expected<qint64> toInt(const Json& v);
Expected<double> toDouble(const Json& v);

}  // namespace json
}  // namespace vornak
