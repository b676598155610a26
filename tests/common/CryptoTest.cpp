#include "common/Crypto.h"
#include "support/Ed25519Forgery.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

struct GcmVector {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* aad;
    const char* ciphertext;
    const char* tag;
};

// Published AES-256-GCM test cases (the 256-bit cases of the original GCM submission).
const GcmVector kGcmVectors[] = {
    {"empty", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
     "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"one block", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"four blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
     "bcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"partial block with associated data", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
     "bcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};
}  // namespace

TEST(CryptoTest, Sha256KnownAnswers) {
    EXPECT_EQ(crypto::sha256({}).toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(crypto::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").toHex(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(CryptoTest, AesGcmKnownAnswersBothWays) {
    for (const auto& v : kGcmVectors) {
        SCOPED_TRACE(v.name);
        auto sealed = crypto::aes256GcmEncrypt(hex(v.key), hex(v.nonce), hex(v.plaintext), hex(v.aad));
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->ciphertext.toHex(), QByteArray(v.ciphertext));
        EXPECT_EQ(sealed->tag.toHex(), QByteArray(v.tag));
        auto opened = crypto::aes256GcmDecrypt(hex(v.key), hex(v.nonce), hex(v.ciphertext), hex(v.tag), hex(v.aad));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->toHex(), QByteArray(v.plaintext));
    }
}

TEST(CryptoTest, AesGcmRejectsTamperingAndBadSizes) {
    const auto& v = kGcmVectors[2];
    QByteArray ct = hex(v.ciphertext);
    ct[5] = static_cast<char>(ct[5] ^ 1);
    auto tampered = crypto::aes256GcmDecrypt(hex(v.key), hex(v.nonce), ct, hex(v.tag));
    ASSERT_FALSE(tampered);
    EXPECT_TRUE(tampered.error().contains(QStringLiteral("AEADBadTag")));
    QByteArray tag = hex(v.tag);
    tag[0] = static_cast<char>(tag[0] ^ 0x80);
    EXPECT_FALSE(crypto::aes256GcmDecrypt(hex(v.key), hex(v.nonce), hex(v.ciphertext), tag));
    EXPECT_FALSE(crypto::aes256GcmDecrypt(hex(v.key), hex(v.nonce), hex(v.ciphertext), hex(v.tag), "other"));
    EXPECT_FALSE(crypto::aes256GcmEncrypt(QByteArray(16, 'k'), hex(v.nonce), "x"));
    EXPECT_FALSE(crypto::aes256GcmEncrypt(hex(v.key), QByteArray(8, 'n'), "x"));
}

TEST(CryptoTest, RandomBytesHaveTheAskedLengthAndDiffer) {
    auto a = crypto::randomBytes(32);
    auto b = crypto::randomBytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(crypto::randomBytes(0)->size(), 0);
}

TEST(CryptoTest, X25519KnownAnswers) {
    // RFC 7748, section 5.2: scalar and u-coordinate in, u-coordinate out.
    struct Vector {
        const char* scalar;
        const char* u;
        const char* out;
    };
    const Vector vectors[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& v : vectors) {
        auto out = crypto::x25519(hex(v.scalar), hex(v.u));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->toHex(), QByteArray(v.out));
    }

    // RFC 7748, section 6.1: both sides of one agreement.
    const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bob = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    EXPECT_EQ(crypto::x25519PublicKey(alice)->toHex(),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(crypto::x25519PublicKey(bob)->toHex(),
              "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(*crypto::x25519(alice, *crypto::x25519PublicKey(bob)), shared);
    EXPECT_EQ(*crypto::x25519(bob, *crypto::x25519PublicKey(alice)), shared);

    // A peer key of small order gives the all-zero secret, which is refused; so are wrong sizes.
    EXPECT_FALSE(crypto::x25519(alice, QByteArray(32, '\0')));
    EXPECT_FALSE(crypto::x25519(alice, QByteArray(31, '\x09')));
    EXPECT_FALSE(crypto::x25519PublicKey(QByteArray(16, '\x01')));
}

TEST(CryptoTest, HkdfSha256KnownAnswers) {
    // RFC 5869, appendix A, test cases 1 to 3.
    struct Vector {
        const char* ikm;
        const char* salt;
        const char* info;
        int length;
        const char* okm;
    };
    const Vector vectors[] = {
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f3031323334353"
         "6"
         "3738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
         "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495"
         "969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
         "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5"
         "e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
         82,
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f0"
         "9b8"
         "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& v : vectors) {
        auto okm = crypto::hkdfSha256(hex(v.ikm), hex(v.salt), hex(v.info), v.length);
        ASSERT_TRUE(okm);
        EXPECT_EQ(okm->toHex(), QByteArray(v.okm));
    }
    EXPECT_FALSE(crypto::hkdfSha256("k", "s", "i", 0));
}

TEST(CryptoTest, Ed25519VerifiesAndRefusesKeysOfSmallOrder) {
    // RFC 8032, section 7.1, test 2.
    const QByteArray key = hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray signature = hex(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb0"
        "0d291612bb0c00");
    EXPECT_TRUE(crypto::ed25519Verify(key, hex("72"), signature));
    EXPECT_FALSE(crypto::ed25519Verify(key, hex("73"), signature));
    EXPECT_FALSE(crypto::isSmallOrderEd25519Key(key));

    // Every point of order 1, 2, 4 or 8, by its y (the x sign in the top bit, either way), and the
    // two that can also be written as y + p.
    const char* smallOrder[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    };
    for (const char* h : smallOrder) {
        QByteArray k = hex(h);
        EXPECT_TRUE(crypto::isSmallOrderEd25519Key(k)) << h;
        k[31] = static_cast<char>(k[31] ^ 0x80);
        EXPECT_TRUE(crypto::isSmallOrderEd25519Key(k)) << h << " with the sign bit flipped";
    }
    EXPECT_FALSE(crypto::isSmallOrderEd25519Key(hex("efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")));

    // The all-zero key of the sample build settings: a signature made without a private key
    // passes a plain check and is refused here.
    const QByteArray zero(32, '\0');
    const auto forged = test::forgeUnderSmallOrderKey(zero, [](int i) { return "message " + QByteArray::number(i); });
    ASSERT_TRUE(forged);
    EXPECT_FALSE(crypto::ed25519Verify(zero, forged->first, forged->second));
}
