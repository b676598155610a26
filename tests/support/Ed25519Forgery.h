#pragma once
// Signatures made without any private key under an Ed25519 key of small order: R is the neutral
// point and S is 0, which a check that takes the key as it comes accepts whenever the message's
// hash is a multiple of the key's order (one message in four for the all-zero key). OpenSSL's
// own check, which takes such keys, judges which message works.
#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/evp.h>

namespace vornak::test {

inline bool plainEd25519Verify(const QByteArray& key, const QByteArray& message, const QByteArray& signature) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

// The first of the messages `make(0)`, `make(1)`, … that the forged signature passes under `key`
// with OpenSSL's plain check, with that signature; nothing within `tries`.
inline std::optional<std::pair<QByteArray, QByteArray>> forgeUnderSmallOrderKey(
    const QByteArray& key, const std::function<QByteArray(int)>& make, int tries = 64) {
    QByteArray signature(64, '\0');
    signature[0] = 1;  // R: the neutral point (y = 1); S: 0
    for (int i = 0; i < tries; ++i) {
        const QByteArray message = make(i);
        if (plainEd25519Verify(key, message, signature)) return std::make_pair(message, signature);
    }
    return std::nullopt;
}

}  // namespace vornak::test
