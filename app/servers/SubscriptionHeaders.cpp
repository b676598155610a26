#include "servers/SubscriptionHeaders.h"

#include "common/StrictUtf8.h"
#include "common/Text.h"
#include "core/links/OutboundJson.h"
#include "core/links/ShareLinks.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <cmath>

namespace vornak {
namespace {

constexpr qint64 kMaxHeaderNumber = 9007199254740991LL;  // 2^53 - 1
constexpr qint64 kMillisecondsAbove = 100'000'000'000LL;
constexpr qint64 kLatestDateSeconds = 8'640'000'000'000LL;

bool isTrueValue(const QString& value) { return value.trimmed().toLower() == QLatin1String("true"); }

bool anyTrue(const QStringList& values) { return std::any_of(values.begin(), values.end(), isTrueValue); }

QString firstValue(const std::optional<ResponseHeaders>& headers, const QString& name) {
    const QStringList values = headerValues(headers, name);
    return values.isEmpty() ? QString() : values.first();
}

}  // namespace

QString toString(SubscriptionFetchStatus status) {
    switch (status) {
        case SubscriptionFetchStatus::ok:
            return QStringLiteral("ok");
        case SubscriptionFetchStatus::failed:
            return QStringLiteral("failed");
        case SubscriptionFetchStatus::insecureRedirect:
            return QStringLiteral("insecureRedirect");
        case SubscriptionFetchStatus::tooLarge:
            return QStringLiteral("tooLarge");
        case SubscriptionFetchStatus::hwidRequired:
            return QStringLiteral("hwidRequired");
        case SubscriptionFetchStatus::hwidLimitReached:
            return QStringLiteral("hwidLimitReached");
        case SubscriptionFetchStatus::hwidRejected:
            return QStringLiteral("hwidRejected");
    }
    return {};
}

QString cleanSubscriptionUrl(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) out += c;
    const qsizetype hash = out.indexOf(QLatin1Char('#'));
    return hash < 0 ? out : out.left(hash);
}

std::optional<QUrl> parseSubscriptionUrl(const QString& cleaned) {
    const QUrl url(cleaned, QUrl::StrictMode);
    if (cleaned.isEmpty() || !url.isValid()) return std::nullopt;
    return url;
}

bool isValidSubscriptionUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https")) return false;
    if (url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const int port = url.port(443);
    return port >= 1 && port <= 65535;
}

QStringList headerValues(const std::optional<ResponseHeaders>& headers, const QString& lowerName) {
    if (!headers) return {};
    QStringList values;
    // Field names are not case-sensitive: "Location" and "location" are one header sent twice.
    for (const auto& [name, value] : *headers)
        if (name.compare(lowerName, Qt::CaseInsensitive) == 0) values << value;
    return values;
}

std::optional<SubscriptionFetchStatus> hwidHeaderVerdict(const std::optional<ResponseHeaders>& headers) {
    if (anyTrue(headerValues(headers, QStringLiteral("x-hwid-not-supported"))))
        return SubscriptionFetchStatus::hwidRequired;
    if (anyTrue(headerValues(headers, QStringLiteral("x-hwid-max-devices-reached"))))
        return SubscriptionFetchStatus::hwidLimitReached;
    if (anyTrue(headerValues(headers, QStringLiteral("x-hwid-limit")))) return SubscriptionFetchStatus::hwidRejected;
    return std::nullopt;
}

QString subscriptionTitle(const std::optional<ResponseHeaders>& headers) {
    if (const QString title = firstValue(headers, QStringLiteral("profile-title")).trimmed(); !title.isEmpty())
        if (QString decoded = decodeProfileTitle(title); !decoded.isEmpty()) return decoded;
    if (const QString disposition = firstValue(headers, QStringLiteral("content-disposition")).trimmed();
        !disposition.isEmpty())
        if (QString name = subscriptionFileName(disposition); !name.isEmpty()) return name;
    return {};
}

QString decodeProfileTitle(const QString& value) {
    const QString text = value.trimmed();
    if (!text.toLower().startsWith(QLatin1String("base64:"))) return cleanOutboundLabel(text);
    QString encoded = text.mid(7).trimmed();
    encoded.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    encoded.remove(QLatin1Char('='));
    while (encoded.size() % 4 != 0) encoded += QLatin1Char('=');
    const std::optional<QByteArray> bytes = decodeBase64Strict(encoded.toLatin1());
    if (!bytes || encoded.toLatin1() != encoded.toUtf8()) return {};
    const std::optional<QString> decoded = decodeUtf8Strict(*bytes);
    if (!decoded) return {};
    return cleanOutboundLabel(*decoded);
}

QString subscriptionFileName(const QString& value) {
    static const QRegularExpression extended(QStringLiteral(R"(filename\*\s*=\s*([^']*)'([^']*)'([^;]*))"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral(R"re(filename\s*=\s*(?:"([^"]*)"|([^;]*)))re"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString name;
    if (const QRegularExpressionMatch m = extended.match(value); m.hasMatch()) {
        const QString encoded = m.captured(3).trimmed();
        name = decodeRemarkText(encoded).value_or(encoded);
    }
    if (name.isEmpty()) {
        if (const QRegularExpressionMatch m = plain.match(value); m.hasMatch())
            name = (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2)).trimmed();
    }
    if (name.isEmpty()) return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 1 && name.size() - dot <= 6) name.truncate(dot);
    return cleanOutboundLabel(name);
}

std::optional<qint64> parseHeaderNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok) {
        if (whole < 0 || whole > kMaxHeaderNumber) return std::nullopt;
        return whole;
    }
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0 || number > double(kMaxHeaderNumber)) return std::nullopt;
    return qint64(std::trunc(number));
}

std::optional<SubscriptionUsage> SubscriptionUsage::fromHeader(const std::optional<QString>& value,
                                                               const QDateTime& at) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    std::optional<qint64> upload, download, total, expire;
    for (const QString& part : value->split(separators)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = part.left(eq).trimmed().toLower();
        const std::optional<qint64> number = parseHeaderNumber(part.mid(eq + 1));
        if (!number) continue;
        if (key == QLatin1String("upload"))
            upload = number;
        else if (key == QLatin1String("download"))
            download = number;
        else if (key == QLatin1String("total"))
            total = number;
        else if (key == QLatin1String("expire"))
            expire = number;
    }
    if (!upload && !download && !total && !expire) return std::nullopt;
    SubscriptionUsage usage;
    usage.at = at;
    if (upload || download) usage.used = upload.value_or(0) + download.value_or(0);
    if (total && *total >= 1) usage.total = total;
    if (expire && *expire >= 1) {
        qint64 seconds = *expire > kMillisecondsAbove ? *expire / 1000 : *expire;
        if (seconds <= kLatestDateSeconds) usage.expire = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    return usage;
}

Json SubscriptionUsage::toJson() const {
    Json out = Json::object();
    if (used) out["used"] = *used;
    if (total) out["total"] = *total;
    if (expire) out["expire"] = expire->toMSecsSinceEpoch();
    out["at"] = at.toMSecsSinceEpoch();
    return out;
}

size_t qHash(const SubscriptionUsage& usage, size_t seed) {
    return qHashMulti(seed, usage.used.value_or(-1), usage.used.has_value(), usage.total.value_or(-1),
                      usage.total.has_value(), usage.expire ? usage.expire->toMSecsSinceEpoch() : qint64(-1),
                      usage.expire.has_value(), usage.at.toMSecsSinceEpoch());
}

}  // namespace vornak
