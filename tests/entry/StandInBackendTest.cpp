// The test build's switches that point the program at a backend on loopback: its build settings
// and its CA from files, and nothing applied from a file that holds neither.
#include "entry/StandInBackend.h"

#include "backend/AppBuildConfig.h"
#include "fake-backend/FakeBackend.h"
#include "fake-backend/TestPki.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

class StandInBackendTest : public ::testing::Test {
protected:
    void TearDown() override {
        qunsetenv("VORNAK_STANDIN_BUILD_SETTINGS");
        qunsetenv("VORNAK_STANDIN_CA");
        resetAppBuildConfig();
        QSslConfiguration::setDefaultConfiguration(sslBefore_);
    }
    QString file(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Whether a TLS handshake with the fake backend, by its address, succeeds.
    static bool handshakeSucceeds(const fake::FakeBackend& backend) {
        QSslSocket socket;
        bool encrypted = false;
        bool failed = false;
        QObject::connect(&socket, &QSslSocket::encrypted, [&] { encrypted = true; });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, [&] { failed = true; });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), backend.port());
        test::spinUntil([&] { return encrypted || failed; }, 10'000);
        return encrypted;
    }

    QTemporaryDir dir_;
    const QSslConfiguration sslBefore_ = QSslConfiguration::defaultConfiguration();
};

}  // namespace

TEST_F(StandInBackendTest, SettingsAndCaComeFromTheNamedFiles) {
    fake::TestPki pki;
    fake::FakeBackend backend(pki);
    ASSERT_TRUE(backend.start());
    EXPECT_FALSE(handshakeSucceeds(backend)) << "the fake CA is not trusted by itself";

    const QString settings = QStringLiteral(R"({"apiHost": "127.0.0.1:%1", "spkiPins": ["%2"], "mirrorHosts": []})")
                                 .arg(backend.port())
                                 .arg(backend.pin());
    qputenv("VORNAK_STANDIN_BUILD_SETTINGS", file(QStringLiteral("settings.json"), settings.toUtf8()).toUtf8());
    qputenv("VORNAK_STANDIN_CA", file(QStringLiteral("ca.pem"), pki.caPem()).toUtf8());
    const StandInBackendResult result = applyStandInBackend();
    ASSERT_TRUE(result.ok) << result.problem.toStdString();

    EXPECT_EQ(appBuildConfig().apiHost, QStringLiteral("127.0.0.1:%1").arg(backend.port()));
    EXPECT_EQ(appBuildConfig().spkiPins, QStringList{backend.pin()});
    EXPECT_TRUE(appBuildConfig().mirrorHosts.isEmpty());
    EXPECT_TRUE(handshakeSucceeds(backend)) << "a new connection trusts the named CA";
}

TEST_F(StandInBackendTest, UnusableFilesApplyNothing) {
    const QString embeddedHost = appBuildConfig().apiHost;
    const qsizetype trusted = QSslConfiguration::defaultConfiguration().caCertificates().size();
    struct Case {
        const char* name;
        const char* variable;
        std::optional<QByteArray> content;  // nothing: the file does not exist
    };
    const Case cases[] = {
        {"missing settings", "VORNAK_STANDIN_BUILD_SETTINGS", std::nullopt},
        {"settings not JSON", "VORNAK_STANDIN_BUILD_SETTINGS", "apiHost=127.0.0.1"},
        {"settings without a host", "VORNAK_STANDIN_BUILD_SETTINGS", R"({"spkiPins": []})"},
        {"missing CA", "VORNAK_STANDIN_CA", std::nullopt},
        {"CA not a certificate", "VORNAK_STANDIN_CA", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.content ? file(QStringLiteral("input"), *c.content) : dir_.filePath(QStringLiteral("none"));
        qputenv(c.variable, path.toUtf8());
        const StandInBackendResult result = applyStandInBackend();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.problem.contains(path)) << result.problem.toStdString();
        EXPECT_EQ(appBuildConfig().apiHost, embeddedHost);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), trusted);
        qunsetenv(c.variable);
    }
    EXPECT_TRUE(applyStandInBackend().ok) << "nothing set, nothing to apply";
}
