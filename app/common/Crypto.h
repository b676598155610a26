#pragma once
// Cryptographic primitives on OpenSSL 3: SHA-256, secure random bytes, AES-256-GCM, X25519 and
// HKDF-SHA-256 and the Ed25519 check. Failures are values, never exceptions.
#include "common/Expected.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace vornak::crypto {

inline constexpr int kAesGcmKeySize = 32;
inline constexpr int kAesGcmNonceSize = 12;
inline constexpr int kAesGcmTagSize = 16;

QByteArray sha256(const QByteArray& data);
// The SHA-256 digest in lower-case hex, the form manifests and stored-file records give.
QString sha256Hex(const QByteArray& data);
// Whether the data's digest is the given hex digest, in either case.
bool sha256Matches(const QByteArray& data, const QString& expectedHex);

// `count` bytes from the operating system's secure random source.
Expected<QByteArray> randomBytes(int count);

// Where key material comes from: the secure source in the product, fixed bytes in known-answer
// tests.
using RandomSource = std::function<Expected<QByteArray>(int count)>;
RandomSource secureRandom();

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

inline constexpr int kX25519KeySize = 32;

// The public key of an X25519 private key (both 32 bytes).
Expected<QByteArray> x25519PublicKey(const QByteArray& privateKey);
// The X25519 shared secret of our private key and the peer's public key. An all-zero result (a
// peer key of small order) is refused.
Expected<QByteArray> x25519(const QByteArray& privateKey, const QByteArray& peerPublicKey);

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` under `publicKey` (32 bytes).
// A key of small order (the all-zero key among them, in any encoding) verifies nothing.
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// Whether a 32-byte Ed25519 public key encodes one of the eight points of small order.
bool isSmallOrderEd25519Key(const QByteArray& publicKey);

// HKDF with HMAC-SHA-256: extract with `salt`, expand with `info` to `length` bytes.
Expected<QByteArray> hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt, const QByteArray& info,
                                int length);

}  // namespace vornak::crypto
