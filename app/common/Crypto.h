#pragma once
// Cryptographic primitives on OpenSSL 3: SHA-256, secure random bytes and AES-256-GCM.
// Failures are values, never exceptions.
#include "common/Expected.h"

#include <QByteArray>

namespace vornak::crypto {

inline constexpr int kAesGcmKeySize = 32;
inline constexpr int kAesGcmNonceSize = 12;
inline constexpr int kAesGcmTagSize = 16;

QByteArray sha256(const QByteArray& data);

// `count` bytes from the operating system's secure random source.
Expected<QByteArray> randomBytes(int count);

struct AesGcmSealed {
    QByteArray ciphertext;  // as long as the plaintext
    QByteArray tag;         // 16 bytes
};

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. `key` must be 32 bytes.
Expected<AesGcmSealed> aes256GcmEncrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext,
                                        const QByteArray& associatedData = {});
// Fails when the tag does not match (the text then names "AEADBadTag").
Expected<QByteArray> aes256GcmDecrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& ciphertext,
                                      const QByteArray& tag, const QByteArray& associatedData = {});

}  // namespace vornak::crypto
