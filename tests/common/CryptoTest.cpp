#include "common/Crypto.h"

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
