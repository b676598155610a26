#pragma once
// The bearer token pair of the signed-in account, and the test that tells a secure-store entry the
// platform can no longer decrypt from a read that merely failed this time.
#include "common/Json.h"
#include "storage/PlatformSecureStorage.h"

#include <QString>

namespace vornak {

struct AuthTokens {
    QString accessToken;
    QString refreshToken;

    // "access_token" and "refresh_token" in their text form; empty when absent or null.
    static AuthTokens fromJson(const Json& object);
    // Only a valid pair is ever stored.
    bool isValid() const { return !accessToken.isEmpty() && !refreshToken.isEmpty(); }
    bool operator==(const AuthTokens&) const = default;
};

// True only for the storage's own decryption failure. A timeout or an unavailable storage keeps
// the entry: its text may name a cipher or the data protection API without the entry being broken.
bool isSecureStoreCorruption(const SecureStorageError& error);

}  // namespace vornak
