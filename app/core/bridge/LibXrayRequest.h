#pragma once
// The request envelope of one core-library call and its JSON text form.
#include "common/Json.h"
#include "core/bridge/LibXrayMethod.h"

#include <optional>
#include <string>

namespace vornak {

struct LibXrayRequest {
    // Every request this client builds says 3.
    static constexpr int currentApiVersion = 3;

    std::optional<qint64> apiVersion;
    std::optional<LibXrayMethod> method;
    std::optional<Json> payload;  // a JSON object when set

    // A request with the current API version.
    static LibXrayRequest make(LibXrayMethod method, std::optional<Json> payload = std::nullopt);

    // Keys in the order apiVersion, method, payload; only those that are set.
    Json toJson() const;
    // The text sent to the library: two-space indent, non-ASCII written as itself.
    std::string toText() const;

    // Reads apiVersion (truncated to an integer), method by wire name, payload as an optional object.
    static Expected<LibXrayRequest, LibXrayError> fromJson(const Json& object);
};

inline Json libXrayRequestToJson(const LibXrayRequest& request) { return request.toJson(); }

}  // namespace vornak
