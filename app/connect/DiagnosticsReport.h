#pragma once
// Collects the diagnostics report a user sends to support: versions, a one-line state summary, the
// last hour of the app log and of the core's error log, masked and split into chat-sized parts.
// Before the redactor's rules, every secret this device holds becomes "[secret]": the two tokens,
// the device id, the run's ping credentials, and the credentials written in the stored entries
// (each text of six characters or more under "id", "password", "pass", "user", "auth",
// "publicKey", "shortId", "secretKey", "preSharedKey" or "seed"), also where they stand
// percent-encoded or JSON-escaped. Nothing of the report is stored.
#include "common/Json.h"
#include "log/LogRedactor.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class ApiClient;
class AppDatabase;
class AppStateStore;
class ApiEndpointManager;
class CoreMemoryMonitor;
class Preferences;
struct PackageInfo;
struct RoutingDiagHooks;

// What the report reads; every none is the running app's own source.
struct DiagnosticsSources {
    AppStateStore* store = nullptr;
    Preferences* prefs = nullptr;
    AppDatabase* database = nullptr;
    ApiEndpointManager* endpoints = nullptr;
    CoreMemoryMonitor* memory = nullptr;
    const RoutingDiagHooks* routing = nullptr;
    ApiClient* api = nullptr;  // the account's tokens
    std::function<std::optional<PackageInfo>()> package{};
    std::function<QCoro::Task<QString>()> xrayVersion{};
    std::function<QCoro::Task<>()> trimCoreLogs{};
};

// The report's parts (at least one), in the current interface language.
QCoro::Task<QStringList> collectDiagnosticsReport(DiagnosticsSources sources = {});
// A redactor that knows the backend endpoints ([api-N] by priority), the stored entries' hosts
// ([node-N]) and this device's secrets.
QCoro::Task<LogRedactor> diagnosticsRedactor(DiagnosticsSources sources = {});
// "VPN: connected · Server: … · Mode: … · Uptime: … · CoreLog: …" and the optional items; empty
// when a read fails.
QCoro::Task<QString> diagnosticsSummaryLines(DiagnosticsSources sources = {});

// The texts under the credential keys of a stored entry's decoded configuration, recursively.
void collectEntrySecrets(const Json& value, QSet<QString>& out);
// A stored entry's data: base64 of JSON, or plain JSON; none when neither reads.
std::optional<Json> decodeEntryData(const QString& data);
// The written forms a secret can take in a log: itself, percent-encoded, JSON-escaped.
QStringList secretForms(const QString& secret);

}  // namespace vornak
