#include "desktop/RuntimePreparationSteps.h"

#include "backend/AppBuildConfig.h"
#include "backend/AppConfigValues.h"
#include "core/builder/CoreConfigError.h"
#include "desktop/CoreLogFiles.h"
#include "desktop/RunFiles.h"
#include "desktop/RunFolder.h"
#include "log/AppLog.h"
#include "servers/EntryLabels.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"

#include <QFile>
#include <QHostAddress>
#include <QUrl>

namespace vornak {

namespace {

std::optional<StorageEndpoint> endpointOfUrl(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const QUrl url(qstr(value));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return StorageEndpoint{url.host().toLower(), url.port(scheme == QLatin1String("https") ? 443 : 80)};
}

const Json* objectAt(const Json& parent, const char* key) {
    const auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? &*it : nullptr;
}

QString textAt(const Json& parent, const char* key) {
    const auto it = parent.find(key);
    return it != parent.end() && it->is_string() ? qstr(*it) : QString();
}

}  // namespace

QList<StorageEndpoint> xdriveEndpoints(const Json& settings) {
    QList<StorageEndpoint> out;
    if (!settings.is_object()) return out;
    const QString service = textAt(settings, "service");
    if (service == QLatin1String("s3")) {
        const Json* s3 = objectAt(settings, "s3");
        if (!s3) return out;
        const auto it = s3->find("endpoint");
        const auto endpoint = it != s3->end() ? endpointOfUrl(*it) : std::nullopt;
        if (!endpoint) return out;
        out << *endpoint;
        const auto pathStyle = s3->find("pathStyle");
        const QString bucket = textAt(*s3, "bucket");
        if (pathStyle != s3->end() && pathStyle->is_boolean() && !pathStyle->get<bool>() && !bucket.isEmpty())
            out << StorageEndpoint{bucket + QLatin1Char('.') + endpoint->host, endpoint->port};
    } else if (service == QLatin1String("google-drive") || service == QLatin1String("Google Drive")) {
        out << StorageEndpoint{appBuildConfig().googleDriveTokenHost, 443}
            << StorageEndpoint{appBuildConfig().googleDriveApiHost, 443};
    } else if (service == QLatin1String("template")) {
        const Json* templ = objectAt(settings, "template");
        if (!templ) return out;
        if (const Json* auth = objectAt(*templ, "auth")) {
            const auto url = auth->find("tokenUrl");
            if (url != auth->end())
                if (auto e = endpointOfUrl(*url)) out << *e;
        }
        for (const char* step : {"put", "get", "delete", "list"}) {
            const Json* call = objectAt(*templ, step);
            if (!call) continue;
            const auto url = call->find("url");
            if (url != call->end())
                if (auto e = endpointOfUrl(*url)) out << *e;
        }
    }
    return out;
}

QList<StorageEndpoint> storageEndpointsOf(const OutboundProfile& profile) {
    if (profile.network != StreamSettingsNetwork::xdrive || !profile.streamExtras.is_object()) return {};
    const auto it = profile.streamExtras.find("xdriveSettings");
    return it == profile.streamExtras.end() ? QList<StorageEndpoint>() : xdriveEndpoints(*it);
}

bool isIpLiteral(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) t = t.mid(1, t.size() - 2);
    QHostAddress address;
    if (!address.setAddress(t)) return false;
    // QHostAddress also takes short forms such as "1" or "1.2"; only dotted quads count.
    return address.protocol() == QAbstractSocket::IPv6Protocol || t.count(QLatin1Char('.')) == 3;
}

QStringList uplinkDomainsToFullEntries(const QStringList& hosts) {
    QStringList out;
    for (const QString& raw : hosts) {
        QString host = raw.trimmed().toLower();
        while (host.endsWith(QLatin1Char('.'))) host.chop(1);
        if (host.isEmpty() || isIpLiteral(host)) continue;
        const QString entry = QStringLiteral("full:") + host;
        if (!out.contains(entry)) out << entry;
    }
    return out;
}

OutboundProfile outboundEntryOfRow(const CoreConfigRow& row) {
    if (row.type != QLatin1String("outbound")) throw CoreConfigError::of(CoreConfigErrorKind::selectOneConfig);
    OutboundProfile profile;
    Expected<bool> loaded = false;
    try {
        loaded = profile.loadFromRow(row);
    } catch (...) {
        loaded = false;
    }
    if (!loaded || !*loaded) throw CoreConfigError::of(CoreConfigErrorKind::outboundConfigInvalid);
    return profile;
}

void forceCoreDnsForDomainProfiles(std::vector<OutboundProfile>& profiles, const TunSettings& tun) {
    const QString strategy = tun.enableIPv6 ? QStringLiteral("ForceIP") : QStringLiteral("ForceIPv4");
    int count = 0;
    for (OutboundProfile& profile : profiles) {
        if (!profile.domainStrategy.isEmpty()) continue;
        if (isIpLiteral(profile.address)) {
            const QList<StorageEndpoint> endpoints = storageEndpointsOf(profile);
            const bool allLiteral = std::all_of(endpoints.begin(), endpoints.end(),
                                                [](const StorageEndpoint& e) { return isIpLiteral(e.host); });
            if (allLiteral) continue;
        }
        profile.domainStrategy = strategy;
        ++count;
    }
    if (count > 0)
        appLog(
            QStringLiteral("Windows: домены входов резолвит ядро (%1, %2 из %3), мимо системного резолвера и FakeDNS")
                .arg(strategy)
                .arg(count)
                .arg(profiles.size()));
}

QCoro::Task<std::optional<BalancerGroup>> loadBalancerGroup(CoreConfigRow row, Preferences& prefs, AppDatabase& db,
                                                            std::function<QSet<QString>()> throttledTags) {
    const auto balance = prefs.read(prefkeys::vnBalanceByCountry);
    if (!balance || !*balance) co_return std::nullopt;
    QString failure;
    try {
        AppConfigValues::instance().loadFromPrefs();
        const auto subId = prefs.read(prefkeys::vnSessionSubId);
        if (!subId) throw std::runtime_error(subId.error().toStdString());
        if (*subId < 1) co_return std::nullopt;
        auto reading = db.coreConfigDao().outboundsOf(*subId);
        const auto rows = co_await reading;
        if (!rows) throw std::runtime_error(rows.error().toStdString());
        const QSet<QString> throttled = throttledTags();
        co_return buildBalancerGroup(*rows, row, [&throttled](const CoreConfigRow& r) {
            const auto tag = outboundTagOfRowCached(r);
            return tag && throttled.contains(*tag);
        });
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    appLog(QStringLiteral("балансировщик: группа не собрана (%1) — один вход").arg(failure));
    co_return std::nullopt;
}

void writeMembersSnapshot(const std::vector<std::pair<QString, CoreConfigRow>>& members) {
    std::vector<std::pair<QString, MemberRef>> refs;
    for (const auto& [key, row] : members) refs.emplace_back(key, MemberRef{row.id, row.name});
    const auto folder = RunFolder::prepare();
    const auto path = RunFolder::filePath(QStringLiteral("members.json"));
    if (!folder || !path) return;
    writeFileAtomically(*path, QByteArray::fromStdString(membersSnapshotJson(refs).dump()));
}

void logPreviousCoreErrors() {
    const auto path = RunFolder::filePath(QStringLiteral("error.log"));
    if (!path) return;
    QFile file(*path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    QStringList kept;
    for (const QString& line : readTextLines(file.readAll()))
        if (isCoreErrorLine(line)) kept << shortenCoreErrorLine(line);
    if (kept.isEmpty()) return;
    appLog(QStringLiteral("ядро, прошлый запуск, ошибки:\n") +
           kept.mid(std::max<qsizetype>(kept.size() - 5, 0)).join('\n'));
}

void clearCoreLogs() {
    logPreviousCoreErrors();
    for (const char* name : {"access.log", "error.log"}) {
        const auto path = RunFolder::filePath(QString::fromLatin1(name));
        if (!path) continue;
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(QStringLiteral("%1: %2").arg(*path, file.errorString()).toStdString());
    }
}

}  // namespace vornak
