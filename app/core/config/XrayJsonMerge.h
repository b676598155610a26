#pragma once
// Copies and merges of decoded JSON objects. Outbounds and their stream settings keep the object
// they were read from, and writing merges the typed values over it: unknown keys reach the core
// unchanged while every value the system set wins.
#include "common/Json.h"

#include <QStringList>
#include <optional>

namespace vornak {

// A deep copy: objects keep their key order, arrays their element order.
Json copyJsonValue(const Json& value);
// A new object with the same keys in the same order (an empty object for a non-object).
Json copyJsonMap(const Json& object);
// None for an object without keys, else its deep copy.
std::optional<Json> nonEmptyMapCopy(const Json& object);

// The overlay wins for every key it holds, at any depth of nested objects; arrays and scalars are
// replaced whole; keys only the base holds survive. Order: the base's keys, then the overlay's new
// keys in the overlay's order. The base is never changed; an absent or empty base gives the overlay.
Json mergeJsonMaps(const std::optional<Json>& base, const Json& overlay);

// A list of texts from a string (split at commas, parts trimmed, empty parts dropped) or an array
// (strings as they are, other elements as their JSON text); none for any other value.
std::optional<QStringList> readTextList(const Json& value);

}  // namespace vornak
