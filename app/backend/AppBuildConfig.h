#pragma once
// The build's constants: the service's hosts, certificate pins, verification keys and addresses.
// They come from the build settings file embedded at configure time; nothing here is edited in
// code. Tests install a record of their own (local endpoints, their own keys and pins).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vornak {

// A public DNS-over-HTTPS resolver of the endpoint bootstrap.
struct DohResolver {
    enum class Form { json, wire };
    QString name;     // short, used in channel labels
    QString address;  // HTTPS URL of the query endpoint
    Form form = Form::json;
    bool operator==(const DohResolver&) const = default;
};

struct AppBuildConfig {
    QString apiHost;                     // built-in API host ("host" or "host:port")
    QStringList mirrorHosts;             // mirrors of the second service domain
    QStringList thirdDomainMirrorHosts;  // mirrors of the third service domain
    QString cdnHost;                     // the host behind the content-delivery network
    QStringList ownApiDomains;           // the service's own API domains
    QMap<QString, QString> directDnsResolvers;  // public resolver name → its IPv4 address
    QString brandName;
    QString displayName;
    QStringList spkiPins;        // base64 SHA-256 of SubjectPublicKeyInfo; empty entries dropped
    QString endpointListKey;     // Ed25519 public key of signed documents, base64 (44 characters)
    QString routingManifestKey;  // Ed25519 public key of signed routing manifests, base64 (44)
    QMap<int, QString> envelopeKeys;  // envelope server X25519 public keys by key slot, base64 (43 characters)
    int envelopeDefaultSlot = 1;
    QStringList bootstrapDomains;     // the service domains whose TXT records carry the endpoint document
    QList<DohResolver> dohResolvers;  // in the order the bootstrap asks them
    QString siteUrl;
    QString supportUrl;
    QString accountUrl;
    QString sessionAppLink;
    // A public IPv4 address whose best route tells which adapter leads to the internet.
    QString routeProbeAddress = QStringLiteral("8.8.8.8");
    // The DNS-over-TLS name of the public resolver behind the TUN settings' default DNS addresses.
    QString dnsServerName = QStringLiteral("dns.google");
    // The two hosts the core's Google Drive storage transport connects to (its OAuth token host and
    // its API host); their routes must pass the tunnel.
    QString googleDriveTokenHost = QStringLiteral("oauth2.googleapis.com");
    QString googleDriveApiHost = QStringLiteral("www.googleapis.com");
    // The address the core's observatory probes through each balancer member: an HTTP address of a
    // public connectivity check that answers 204.
    QString observatoryProbeUrl = QStringLiteral("http://www.gstatic.com/generate_204");
    // The address the load check downloads while the probe policy names no valid one: a static
    // web-font file on a public CDN, which networks rarely single out.
    QString loadProbeFallbackUrl = QStringLiteral("https://fonts.gstatic.com/s/roboto/v30/KFOmCnqEu92Fr1Mu4mxK.woff2");
    // The two public connectivity-check hosts (HTTP 204 services) the network check opens a TLS
    // connection to while the backend names no hosts of its own.
    QStringList netCheckOpenHosts = {QStringLiteral("connectivitycheck.gstatic.com"), QStringLiteral("cp.cloudflare.com")};
    // Public connectivity checks (HTTP 204) and speed-test downloads ("{bytes}" stands for a size):
    // the app's own traffic, which routing rules must never send direct.
    QStringList connectivityCheckUrls = {QStringLiteral("http://connectivitycheck.gstatic.com/generate_204"),
                                         QStringLiteral("http://cp.cloudflare.com/generate_204")};
    QStringList speedTestUrls = {QStringLiteral("https://speed.cloudflare.com/__down?bytes={bytes}"),
                                 QStringLiteral("https://proof.ovh.net/files/1Mb.dat"),
                                 QStringLiteral("https://cdn.jsdelivr.net/npm/jquery@3.7.1/dist/jquery.min.js"),
                                 QStringLiteral("https://cdnjs.cloudflare.com/ajax/libs/jquery/3.7.1/jquery.min.js")};
    // The two HTTPS generate_204 addresses the tunnel checks ask at once, in the order their
    // failures are logged (hosts of the connectivity checks above, so routing keeps them tunnelled).
    QStringList generate204Urls = {QStringLiteral("https://connectivitycheck.gstatic.com/generate_204"),
                                   QStringLiteral("https://cp.cloudflare.com/generate_204")};
    // The fixed download targets of the tunnel's load probe, tried after the probe policy's own; every
    // "{bytes}" becomes the byte count wanted (hosts of the speed tests above).
    QStringList loadProbeTargets = {QStringLiteral("https://speed.cloudflare.com/__down?bytes={bytes}"),
                                    QStringLiteral("https://proof.ovh.net/files/1Mb.dat"),
                                    QStringLiteral("https://cdn.jsdelivr.net/npm/three@0.160.0/build/three.module.js")};
    // The IP-information service the connection's check asks through the tunnel: it answers with
    // the caller's public address and location as a JSON object ("ip_address", "ip_version",
    // "country", "region", "city").
    QString ipInfoUrl = QStringLiteral("https://ip.vornak.example/v1/me");
    // The latency check addresses, "Cloudflare" first and "Google" second (public connectivity
    // checks; the stored latency setting names one of them).
    QStringList pingUrls = {QStringLiteral("https://cp.cloudflare.com/"),
                            QStringLiteral("https://www.gstatic.com/generate_204")};

    // "https://" + apiHost + "/api/v1".
    QString apiBaseUrl() const { return QStringLiteral("https://") + apiHost + QStringLiteral("/api/v1"); }
    // The built-in API host without a port (what a URL's host is compared with).
    QString apiHostName() const;
    // The host of `siteUrl`, in lower case: links from the backend must lie on it or under it.
    QString siteDomain() const;

    // Parses a settings document; fields that are absent stay empty, or keep their default above.
    static AppBuildConfig fromSettingsJson(const QByteArray& text);
};

// The record of this build (or the one a test installed).
const AppBuildConfig& appBuildConfig();
// Replaces the process-wide record; used by tests and tools that run against local endpoints.
void installAppBuildConfig(const AppBuildConfig& config);
// Goes back to the embedded settings.
void resetAppBuildConfig();

}  // namespace vornak
