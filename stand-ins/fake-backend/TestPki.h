#pragma once
// A certificate authority and leaf certificates made at run time with OpenSSL, for the fake
// backend and the tests that talk to it. Nothing here is stored; each run has its own keys.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <memory>

namespace vornak::fake {

struct TestLeaf {
    QSslCertificate certificate;
    QSslKey key;
    QByteArray der;      // the certificate's DER bytes
    QByteArray certPem;
    QByteArray keyPem;
    QString pin;         // base64 SHA-256 of the SubjectPublicKeyInfo, as OpenSSL encodes it
};

class TestPki {
public:
    TestPki();
    // A CA kept in `dir` ("ca.pem" and "ca-key.pem"): loaded when present, else made and saved, so
    // a developer trusts it once. Nothing when the folder cannot be used.
    static std::unique_ptr<TestPki> loadOrCreate(const QString& dir);
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // A leaf signed by the CA for the given names and IP addresses (X.509 version 3, or version 1
    // without extensions when `version1`).
    TestLeaf issue(const QStringList& dnsNames, const QStringList& ipAddresses, bool version1 = false) const;
    // A self-signed certificate outside this CA.
    static TestLeaf selfSigned(const QStringList& dnsNames, const QStringList& ipAddresses);

    QSslCertificate caCertificate() const { return caCert_; }
    QByteArray caPem() const { return caCert_.toPem(); }
    // Adds the CA to the process's default TLS configuration, so standard chain verification
    // accepts its leaves (as a system CA would be accepted).
    void trustProcessWide() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    QSslCertificate caCert_;
};

}  // namespace vornak::fake
