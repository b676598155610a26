#include "entry/StandInBackend.h"

#ifdef VORNAK_TEST_BUILD

#include "backend/AppBuildConfig.h"
#include "common/Json.h"
#include "entry/RecordingStandIns.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace vornak {
namespace {

std::optional<QByteArray> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

}  // namespace

StandInBackendResult applyStandInBackend() {
    const QString settingsFile = qEnvironmentVariable("VORNAK_STANDIN_BUILD_SETTINGS");
    if (!settingsFile.isEmpty()) {
        const auto text = readFile(settingsFile);
        if (!text) return {false, QStringLiteral("cannot read the build settings ") + settingsFile};
        const auto parsed = parseJson(*text);
        if (!parsed || !parsed->is_object() || !parsed->contains("apiHost"))
            return {false, QStringLiteral("no build settings in ") + settingsFile};
        installAppBuildConfig(AppBuildConfig::fromSettingsJson(*text));
        echoStandIn(QStringLiteral("build settings from ") + settingsFile);
    }
    const QString caFile = qEnvironmentVariable("VORNAK_STANDIN_CA");
    if (!caFile.isEmpty()) {
        const auto pem = readFile(caFile);
        const QList<QSslCertificate> certificates = pem ? QSslCertificate::fromData(*pem) : QList<QSslCertificate>{};
        if (certificates.isEmpty()) return {false, QStringLiteral("no CA certificate in ") + caFile};
        // Every TLS client of the process starts from the default configuration.
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(c);
        echoStandIn(QStringLiteral("trusted CA from ") + caFile);
    }
    return {};
}

}  // namespace vornak

#endif
