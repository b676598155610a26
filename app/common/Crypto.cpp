#include "common/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vornak::crypto {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCipherCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* bytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

QString checkSizes(const QByteArray& key, const QByteArray& nonce) {
    if (key.size() != kAesGcmKeySize) return QStringLiteral("AES-256-GCM: key must be 32 bytes, got %1").arg(key.size());
    if (nonce.size() != kAesGcmNonceSize) return QStringLiteral("AES-256-GCM: nonce must be 12 bytes, got %1").arg(nonce.size());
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
    if (!associatedData.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData), static_cast<int>(associatedData.size())) != 1) {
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
    if (!associatedData.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData), static_cast<int>(associatedData.size())) != 1) {
        return failure(QStringLiteral("AES-256-GCM: associated data failed"));
    }
    int written = 0;
    if (!ciphertext.isEmpty()) {
        if (EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(ciphertext), static_cast<int>(ciphertext.size())) != 1) {
            return failure(QStringLiteral("AES-256-GCM: decrypt failed"));
        }
        written = len;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAesGcmTagSize, bytes(tagCopy)) != 1) {
        return failure(QStringLiteral("AES-256-GCM: tag failed"));
    }
    unsigned char tail[16];
    if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1) return failure(QStringLiteral("AEADBadTag: authentication tag mismatch"));
    plain.resize(written + len);
    return plain;
}

}  // namespace vornak::crypto
