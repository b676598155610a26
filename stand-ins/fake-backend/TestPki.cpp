#include "fake-backend/TestPki.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace vornak::fake {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

long nextSerial() {
    static std::atomic<long> serial{1000};
    return ++serial;
}

void setName(X509_NAME* name, const QString& cn) {
    const QByteArray c = cn.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(c.constData()), -1, -1, 0);
}

void addExtension(X509* cert, X509* issuer, int nid, const QByteArray& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext) throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

QByteArray keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, static_cast<qsizetype>(n));
    BIO_free(bio);
    return out;
}

QByteArray derOf(X509* cert) {
    unsigned char* buf = nullptr;
    const int n = i2d_X509(cert, &buf);
    QByteArray out(reinterpret_cast<const char*>(buf), n);
    OPENSSL_free(buf);
    return out;
}

QString pinOf(X509* cert) {
    unsigned char* buf = nullptr;
    const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &buf);
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(buf, static_cast<size_t>(n), digest, &len, EVP_sha256(), nullptr);
    OPENSSL_free(buf);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(len)).toBase64());
}

CertPtr makeCert(EVP_PKEY* subjectKey, const QString& cn, X509* issuer, EVP_PKEY* issuerKey, bool version1) {
    CertPtr cert(X509_new());
    X509_set_version(cert.get(), version1 ? 0 : 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), nextSerial());
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    setName(X509_get_subject_name(cert.get()), cn);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(cert.get()));
    (void)issuerKey;
    return cert;
}

TestLeaf leafOf(X509* cert, EVP_PKEY* key) {
    TestLeaf leaf;
    leaf.der = derOf(cert);
    leaf.certificate = QSslCertificate(leaf.der, QSsl::Der);
    leaf.certPem = leaf.certificate.toPem();
    leaf.keyPem = keyPem(key);
    leaf.key = QSslKey(leaf.keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    leaf.pin = pinOf(cert);
    return leaf;
}

QByteArray sanText(const QStringList& dnsNames, const QStringList& ips) {
    QStringList parts;
    for (const auto& n : dnsNames) parts << QStringLiteral("DNS:") + n;
    for (const auto& ip : ips) parts << QStringLiteral("IP:") + ip;
    return parts.join(QLatin1Char(',')).toUtf8();
}

}  // namespace

struct TestPki::Impl {
    KeyPtr caKey;
    CertPtr caCert;
};

TestPki::TestPki() : impl_(std::make_unique<Impl>()) {
    impl_->caKey = newKey();
    impl_->caCert = makeCert(impl_->caKey.get(), QStringLiteral("Vornak Test CA"), nullptr, nullptr, false);
    addExtension(impl_->caCert.get(), impl_->caCert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(impl_->caCert.get(), impl_->caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(impl_->caCert.get(), impl_->caCert.get(), NID_subject_key_identifier, "hash");
    X509_sign(impl_->caCert.get(), impl_->caKey.get(), EVP_sha256());
    caCert_ = QSslCertificate(derOf(impl_->caCert.get()), QSsl::Der);
}

TestPki::~TestPki() = default;

std::unique_ptr<TestPki> TestPki::loadOrCreate(const QString& dir) {
    const QString certPath = dir + QStringLiteral("/ca.pem");
    const QString keyPath = dir + QStringLiteral("/ca-key.pem");
    auto pki = std::make_unique<TestPki>();
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (certFile.exists() && keyFile.exists()) {
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return nullptr;
        const QByteArray certPem = certFile.readAll();
        const QByteArray keyPem = keyFile.readAll();
        BIO* certBio = BIO_new_mem_buf(certPem.constData(), static_cast<int>(certPem.size()));
        BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size()));
        CertPtr cert(PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr));
        KeyPtr key(PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr));
        BIO_free(certBio);
        BIO_free(keyBio);
        if (!cert || !key) return nullptr;
        pki->impl_->caCert = std::move(cert);
        pki->impl_->caKey = std::move(key);
        pki->caCert_ = QSslCertificate(derOf(pki->impl_->caCert.get()), QSsl::Der);
        return pki;
    }
    if (!QDir().mkpath(dir)) return nullptr;
    QFile outCert(certPath);
    QFile outKey(keyPath);
    if (!outCert.open(QIODevice::WriteOnly) || !outKey.open(QIODevice::WriteOnly)) return nullptr;
    outKey.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    outCert.write(pki->caPem());
    outKey.write(keyPem(pki->impl_->caKey.get()));
    return pki;
}

TestLeaf TestPki::issue(const QStringList& dnsNames, const QStringList& ipAddresses, bool version1) const {
    KeyPtr key = newKey();
    const QString cn = dnsNames.isEmpty() ? (ipAddresses.isEmpty() ? QStringLiteral("leaf") : ipAddresses.first()) : dnsNames.first();
    CertPtr cert = makeCert(key.get(), cn, impl_->caCert.get(), impl_->caKey.get(), version1);
    if (!version1) {
        addExtension(cert.get(), impl_->caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), impl_->caCert.get(), NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), impl_->caCert.get(), NID_authority_key_identifier, "keyid");
        if (!dnsNames.isEmpty() || !ipAddresses.isEmpty())
            addExtension(cert.get(), impl_->caCert.get(), NID_subject_alt_name, sanText(dnsNames, ipAddresses));
    }
    X509_sign(cert.get(), impl_->caKey.get(), EVP_sha256());
    return leafOf(cert.get(), key.get());
}

TestLeaf TestPki::selfSigned(const QStringList& dnsNames, const QStringList& ipAddresses) {
    KeyPtr key = newKey();
    CertPtr cert = makeCert(key.get(), QStringLiteral("stranger"), nullptr, nullptr, false);
    if (!dnsNames.isEmpty() || !ipAddresses.isEmpty())
        addExtension(cert.get(), cert.get(), NID_subject_alt_name, sanText(dnsNames, ipAddresses));
    X509_sign(cert.get(), key.get(), EVP_sha256());
    return leafOf(cert.get(), key.get());
}

void TestPki::trustProcessWide() const {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.addCaCertificate(caCert_);
    QSslConfiguration::setDefaultConfiguration(c);
}

}  // namespace vornak::fake
