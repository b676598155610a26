#include "backend/AuthTokens.h"

#include "backend/SessionData.h"

namespace vornak {

AuthTokens AuthTokens::fromJson(const Json& object) {
    return AuthTokens{sessionjson::text(object, "access_token"), sessionjson::text(object, "refresh_token")};
}

bool isSecureStoreCorruption(const SecureStorageError& error) { return error.kind == SecureStorageErrorKind::Corrupted; }

}  // namespace vornak
