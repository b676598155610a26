#include "common/Crypto.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace vornak::crypto {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCipherCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* bytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

QString checkSizes(const QByteArray& key, const QByteArray& nonce) {
    if (key.size() != kAesGcmKeySize)
        return QStringLiteral("AES-256-GCM: key must be 32 bytes, got %1").arg(key.size());
    if (nonce.size() != kAesGcmNonceSize)
        return QStringLiteral("AES-256-GCM: nonce must be 12 bytes, got %1").arg(nonce.size());
    return {};
}

}  // namespace

QByteArray sha256(const QByteArray& data) {
    QByteArray out(32, '\0');
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), bytes(out), &len, EVP_sha256(), nullptr) != 1 ||
        len != 32) {
        return {};
    }
    return out;
}

QString sha256Hex(const QByteArray& data) { return QString::fromLatin1(sha256(data).toHex()); }

bool sha256Matches(const QByteArray& data, const QString& expectedHex) {
    return sha256Hex(data) == expectedHex.toLower();
}

Expected<QByteArray> randomBytes(int count) {
    if (count < 0) return failure(QStringLiteral("random bytes: negative count"));
    QByteArray out(count, '\0');
    if (count > 0 && RAND_bytes(bytes(out), count) != 1) return failure(QStringLiteral("random bytes: source failed"));
    return out;
}

Expected<AesGcmSealed> aes256GcmEncrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext,
                                        const QByteArray& associatedData) {
    if (auto bad = checkSizes(key, nonce); !bad.isEmpty()) return failure(bad);
    auto ctx = newCipherCtx();
    if (!ctx) return failure(QStringLiteral("AES-256-GCM: no cipher context"));
    int len = 0;
    AesGcmSealed sealed;
    sealed.ciphertext.resize(plaintext.size());
    sealed.tag.resize(kAesGcmTagSize);
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kAesGcmNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
        return failure(QStringLiteral("AES-256-GCM: init failed"));
    }
    if (!associatedData.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData),
                                                       static_cast<int>(associatedData.size())) != 1) {
        return failure(QStringLiteral("AES-256-GCM: associated data failed"));
    }
    int written = 0;
    if (!plaintext.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), bytes(sealed.ciphertext), &len, bytes(plaintext),
                              static_cast<int>(plaintext.size())) != 1) {
            return failure(QStringLiteral("AES-256-GCM: encrypt failed"));
        }
        written = len;
    }
    unsigned char tail[16];
    if (EVP_EncryptFinal_ex(ctx.get(), tail, &len) != 1 || written + len != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kAesGcmTagSize, bytes(sealed.tag)) != 1) {
        return failure(QStringLiteral("AES-256-GCM: finish failed"));
    }
    return sealed;
}

Expected<QByteArray> aes256GcmDecrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& ciphertext,
                                      const QByteArray& tag, const QByteArray& associatedData) {
    if (auto bad = checkSizes(key, nonce); !bad.isEmpty()) return failure(bad);
    if (tag.size() != kAesGcmTagSize) return failure(QStringLiteral("AES-256-GCM: tag must be 16 bytes"));
    auto ctx = newCipherCtx();
    if (!ctx) return failure(QStringLiteral("AES-256-GCM: no cipher context"));
    int len = 0;
    QByteArray plain(ciphertext.size(), '\0');
    QByteArray tagCopy = tag;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kAesGcmNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
        return failure(QStringLiteral("AES-256-GCM: init failed"));
    }
    if (!associatedData.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData),
                                                       static_cast<int>(associatedData.size())) != 1) {
        return failure(QStringLiteral("AES-256-GCM: associated data failed"));
    }
    int written = 0;
    if (!ciphertext.isEmpty()) {
        if (EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(ciphertext), static_cast<int>(ciphertext.size())) !=
            1) {
            return failure(QStringLiteral("AES-256-GCM: decrypt failed"));
        }
        written = len;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAesGcmTagSize, bytes(tagCopy)) != 1) {
        return failure(QStringLiteral("AES-256-GCM: tag failed"));
    }
    unsigned char tail[16];
    if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1)
        return failure(QStringLiteral("AEADBadTag: authentication tag mismatch"));
    plain.resize(written + len);
    return plain;
}

}  // namespace vornak::crypto

namespace vornak::crypto {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

PkeyPtr rawX25519(const QByteArray& key, bool isPrivate) {
    const auto* raw = reinterpret_cast<const unsigned char*>(key.constData());
    EVP_PKEY* k = isPrivate ? EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw, kX25519KeySize)
                            : EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, raw, kX25519KeySize);
    return PkeyPtr(k, &EVP_PKEY_free);
}

}  // namespace

RandomSource secureRandom() {
    return [](int count) { return randomBytes(count); };
}

Expected<QByteArray> x25519PublicKey(const QByteArray& privateKey) {
    if (privateKey.size() != kX25519KeySize) return failure(QStringLiteral("X25519: private key must be 32 bytes"));
    PkeyPtr key = rawX25519(privateKey, true);
    if (!key) return failure(QStringLiteral("X25519: bad private key"));
    QByteArray out(kX25519KeySize, '\0');
    size_t len = static_cast<size_t>(out.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != kX25519KeySize) {
        return failure(QStringLiteral("X25519: no public key"));
    }
    return out;
}

Expected<QByteArray> x25519(const QByteArray& privateKey, const QByteArray& peerPublicKey) {
    if (privateKey.size() != kX25519KeySize || peerPublicKey.size() != kX25519KeySize)
        return failure(QStringLiteral("X25519: keys must be 32 bytes"));
    PkeyPtr own = rawX25519(privateKey, true);
    PkeyPtr peer = rawX25519(peerPublicKey, false);
    if (!own || !peer) return failure(QStringLiteral("X25519: bad key"));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(own.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray out(kX25519KeySize, '\0');
    size_t len = static_cast<size_t>(out.size());
    // OpenSSL refuses an all-zero secret in derive itself.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 || len != kX25519KeySize) {
        return failure(QStringLiteral("X25519: key agreement failed"));
    }
    return out;
}

bool isSmallOrderEd25519Key(const QByteArray& publicKey) {
    if (publicKey.size() != 32) return false;
    // The y coordinates of the eight points of order 1, 2, 4 and 8, little-endian; x only flips
    // the sign bit, which is cleared before comparing.
    static const unsigned char kSmallOrderY[][32] = {
        {0x00},                                                      // order 4 (x = ±sqrt(-1))
        {0x01},                                                      // the neutral point
        {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
         0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},  // order 8
        {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
         0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},  // order 8
        {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
         0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},  // order 2 (y = -1)
    };
    unsigned char y[32];
    std::memcpy(y, publicKey.constData(), 32);
    y[31] &= 0x7f;
    // A y written as y + p (possible only below 19) is the same point: compare its reduced form.
    bool atLeastP = y[31] == 0x7f && y[0] >= 0xed;
    for (int i = 1; i < 31 && atLeastP; ++i) atLeastP = y[i] == 0xff;
    if (atLeastP) {
        const unsigned char low = static_cast<unsigned char>(y[0] - 0xed);
        std::memset(y, 0, sizeof y);
        y[0] = low;
    }
    for (const auto& small : kSmallOrderY)
        if (std::memcmp(y, small, 32) == 0) return true;
    return false;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    // Under a key of small order a signature that verifies can be made without any private key
    // (the all-zero placeholder key is one).
    if (isSmallOrderEd25519Key(publicKey)) return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), 32), &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), bytes(signature), 64, bytes(message), static_cast<size_t>(message.size())) == 1;
}

Expected<QByteArray> hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt, const QByteArray& info,
                                int length) {
    if (length <= 0 || length > 255 * 32) return failure(QStringLiteral("HKDF: bad output length"));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), &EVP_PKEY_CTX_free);
    QByteArray out(length, '\0');
    size_t len = static_cast<size_t>(length);
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), bytes(salt), static_cast<int>(salt.size())) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), bytes(inputKeyMaterial), static_cast<int>(inputKeyMaterial.size())) !=
            1 ||
        EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), bytes(info), static_cast<int>(info.size())) != 1 ||
        EVP_PKEY_derive(ctx.get(), bytes(out), &len) != 1 || len != static_cast<size_t>(length)) {
        return failure(QStringLiteral("HKDF: derive failed"));
    }
    return out;
}

}  // namespace vornak::crypto
