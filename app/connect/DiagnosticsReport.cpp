#include "connect/DiagnosticsReport.h"

#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/AppBuildConfig.h"
#include "backend/DeviceInfo.h"
#include "common/Base64Json.h"
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/CoreMemoryMonitor.h"
#include "connect/RoutingDiagHooks.h"
#include "core/bridge/LibXrayBridge.h"
#include "core/bridge/LibXrayCalls.h"
#include "desktop/CoreLogFiles.h"
#include "desktop/RunFolder.h"
#include "desktop/StartRequest.h"
#include "log/AppLog.h"
#include "log/DiagnosticsReportText.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"

#include <QUrl>

#include <algorithm>

namespace vornak {

namespace {

struct Resolved {
    AppStateStore& store;
    Preferences& prefs;
    AppDatabase& database;
    ApiEndpointManager& endpoints;
    CoreMemoryMonitor& memory;
    const RoutingDiagHooks& routing;
    ApiClient& api;
};

Resolved resolve(const DiagnosticsSources& s) {
    return {s.store ? *s.store : AppStateStore::instance(),
            s.prefs ? *s.prefs : Preferences::instance(),
            s.database ? *s.database : AppDatabase::instance(),
            s.endpoints ? *s.endpoints : ApiEndpointManager::instance(),
            s.memory ? *s.memory : CoreMemoryMonitor::instance(),
            s.routing ? *s.routing : routingDiagHooks(),
            s.api ? *s.api : ApiClient::instance()};
}

const QSet<QString>& credentialKeys() {
    static const QSet<QString> keys = {QStringLiteral("id"),           QStringLiteral("password"),
                                       QStringLiteral("pass"),         QStringLiteral("user"),
                                       QStringLiteral("auth"),         QStringLiteral("publicKey"),
                                       QStringLiteral("shortId"),      QStringLiteral("secretKey"),
                                       QStringLiteral("preSharedKey"), QStringLiteral("seed")};
    return keys;
}

// The account's two tokens, the device id and the run's ping credentials.
QStringList deviceSecrets(ApiClient& api, Preferences& prefs) {
    QStringList out;
    out << api.accessToken() << api.refreshToken();
    if (const auto hwid = prefs.hwid(); hwid && *hwid) out << **hwid;
    if (const auto request = readStartRequest(); request && request->pingAuth) {
        out << request->pingAuth->user.value_or(QString()) << request->pingAuth->pass.value_or(QString());
    }
    return out;
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

std::optional<Json> decodeEntryData(const QString& data) {
    if (auto decoded = decodeBase64Json(data.trimmed())) return std::move(*decoded);
    if (auto plain = parseJson(data.toUtf8())) return std::move(*plain);
    return std::nullopt;
}

void collectEntrySecrets(const Json& value, QSet<QString>& out) {
    if (value.is_object()) {
        for (const auto& member : value.items()) {
            const Json& v = member.value();
            if (v.is_string() && credentialKeys().contains(fromStd(member.key()))) {
                const QString text = qstr(v);
                if (text.size() >= 6) out.insert(text);
            }
            collectEntrySecrets(v, out);
        }
    } else if (value.is_array()) {
        for (const Json& item : value) collectEntrySecrets(item, out);
    }
}

QStringList secretForms(const QString& secret) {
    QStringList forms{secret};
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret) forms << encoded;
    const std::string dumped = Json(secret.toStdString()).dump();
    const QString escaped = QString::fromStdString(dumped.substr(1, dumped.size() - 2));
    if (escaped != secret) forms << escaped;
    return forms;
}

QCoro::Task<LogRedactor> diagnosticsRedactor(DiagnosticsSources sources) {
    const Resolved r = resolve(sources);
    QList<QStringList> groups;
    for (const ApiEndpoint& endpoint : r.endpoints.sortedEndpoints()) {
        const QString host = endpoint.apiHost();
        groups << QStringList{endpoint.urlHost(), host, endpoint.sni.isEmpty() ? host : endpoint.sni};
    }

    QSet<QString> hosts;
    QSet<QString> entrySecrets;
    try {
        auto reading = r.database.coreConfigDao().selectAll();
        const auto rows = co_await reading;
        if (rows) {
            for (const CoreConfigRow& row : *rows) {
                if (!row.data) continue;
                const auto decoded = decodeEntryData(*row.data);
                if (!decoded) continue;
                collectUrlStrings(*decoded, hosts);
                collectEntrySecrets(*decoded, entrySecrets);
            }
        }
    } catch (...) {
    }

    QStringList secrets;
    for (const QString& secret : deviceSecrets(r.api, r.prefs)) secrets << secretForms(secret);
    for (const QString& secret : entrySecrets) secrets << secretForms(secret);
    // The e-mail rule masks the address as written; its encoded forms are secrets.
    if (const auto email = r.prefs.read(prefkeys::vnAccountEmail); email && *email && !(*email)->isEmpty())
        secrets << secretForms(**email).mid(1);

    LogRedactor redactor;
    redactor.setUp(groups, QStringList(hosts.begin(), hosts.end()));
    redactor.setSecrets(secrets);
    co_return redactor;
}

QCoro::Task<QString> diagnosticsSummaryLines(DiagnosticsSources sources) {
    const Resolved r = resolve(sources);
    try {
        const AppState state = r.store.state();
        const bool connected = state.vpnActionState == VpnActionState::connected;
        QString server = QStringLiteral("-");
        if (state.runningConfigId != 0) {
            auto reading = r.database.coreConfigDao().byId(state.runningConfigId);
            const auto row = co_await reading;
            if (!row) co_return QString();
            if (*row) server = (*row)->name;
        }
        const auto byCountry = r.prefs.read(prefkeys::vnBalanceByCountry);
        const auto coreLog = r.prefs.read(prefkeys::vnServiceDiagnostics);
        if (!byCountry || !coreLog) co_return QString();
        QString uptime = QStringLiteral("-");
        if (connected) {
            const auto started = r.prefs.readVpnStartTime();
            if (!started) co_return QString();
            const qint64 minutes = std::max<qint64>(0, started->msecsTo(clock().nowLocal()) / 60'000);
            uptime = QStringLiteral("%1h%2m").arg(minutes / 60).arg(minutes % 60);
        }
        QString line = QStringLiteral("VPN: ") + memberName(state.vpnActionState);
        line += QStringLiteral(" · Server: ") + server;
        line += QStringLiteral(" · Mode: ") + (*byCountry ? QStringLiteral("country") : QStringLiteral("server"));
        line += QStringLiteral(" · Uptime: ") + uptime;
        line += QStringLiteral(" · CoreLog: ") + (*coreLog ? QStringLiteral("warning") : QStringLiteral("none"));
        if (const QString memory = coreMemoryText(r.memory.sample()); !memory.isEmpty())
            line += QStringLiteral(" · ") + memory;
        if (connected && state.trafficStats.available) {
            constexpr double kMiB = 1'048'576.0;
            line += QStringLiteral(" · Traffic: ↑%1/↓%2 MB")
                        .arg(oneDecimal(static_cast<double>(state.trafficStats.uplinkTotal) / kMiB),
                             oneDecimal(static_cast<double>(state.trafficStats.downlinkTotal) / kMiB));
        }
        if (const QString status = r.routing.statusLine(); !status.isEmpty()) line += QStringLiteral(" · ") + status;
        co_return line;
    } catch (...) {
    }
    co_return QString();
}

QCoro::Task<QStringList> collectDiagnosticsReport(DiagnosticsSources sources) {
    auto trimming = sources.trimCoreLogs ? sources.trimCoreLogs() : trimCoreLogs();
    co_await trimming;
    auto pruning = pruneAppLog();
    co_await pruning;
    DiagnosticsReportInputs in;
    if (const auto path = RunFolder::filePath(QStringLiteral("error.log"))) in.coreErrorTail = readCoreErrorTail(*path);
    auto readingLog = readDiagLogLines();
    const QStringList lines = co_await readingLog;
    in.appLogTail = recentLogLines(lines, kReportAppLogLines);

    std::optional<PackageInfo> package;
    try {
        package = sources.package ? sources.package() : deviceInfo().packageInfo();
    } catch (...) {
    }
    in.appVersion = packageVersionText(package);
    if (package) {
        try {
            auto reading = sources.xrayVersion ? sources.xrayVersion() : readXrayVersion(libXrayBridge());
            in.xrayVersion = co_await reading;
        } catch (...) {
        }
    }
    auto summarising = diagnosticsSummaryLines(sources);
    in.summary = co_await summarising;

    const DiagnosticsReportTexts texts = DiagnosticsReportTexts::current();
    const QString report = composeDiagnosticsReport(in, texts);
    auto building = diagnosticsRedactor(sources);
    LogRedactor redactor = co_await building;
    co_return splitLongText(redactor.redact(report), texts.partLabel);
}

}  // namespace vornak
