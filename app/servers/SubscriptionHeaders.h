#pragma once
// Readers of what a foreign subscription's server sends besides the body: device verdicts, the
// subscription's title, its traffic and expiry figures; and the address checks every request and
// redirect hop of a subscription download goes through.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>

#include "common/Json.h"

namespace vornak {

// Header name as received, with its values (a header sent twice gives two entries).
using ResponseHeaders = QList<std::pair<QString, QString>>;

enum class SubscriptionFetchStatus {
    ok,
    failed,
    insecureRedirect,
    tooLarge,
    hwidRequired,
    hwidLimitReached,
    hwidRejected
};
QString toString(SubscriptionFetchStatus status);

struct SubscriptionUsage {
    std::optional<qint64> used;       // upload plus download, bytes
    std::optional<qint64> total;      // bytes
    std::optional<QDateTime> expire;  // UTC
    QDateTime at;                     // local time of the download

    // None when the value is missing, blank or names none of upload, download, total and expire.
    static std::optional<SubscriptionUsage> fromHeader(const std::optional<QString>& value, const QDateTime& at);
    Json toJson() const;
    bool operator==(const SubscriptionUsage&) const = default;
};
size_t qHash(const SubscriptionUsage& usage, size_t seed = 0);

// Every white-space character removed, cut before the first "#".
QString cleanSubscriptionUrl(const QString& text);
// None when the cleaned text does not parse as a URI.
std::optional<QUrl> parseSubscriptionUrl(const QString& cleaned);
// https, a host, no user information, a port in 1..65535 (443 when none is written).
bool isValidSubscriptionUrl(const QUrl& url);

// Every value sent under that name (letter case ignored), in arrival order; empty when there is
// none.
QStringList headerValues(const std::optional<ResponseHeaders>& headers, const QString& lowerName);
std::optional<SubscriptionFetchStatus> hwidHeaderVerdict(const std::optional<ResponseHeaders>& headers);
QString subscriptionTitle(const std::optional<ResponseHeaders>& headers);
QString decodeProfileTitle(const QString& value);
QString subscriptionFileName(const QString& value);
// A whole number in 0..2^53-1 written as an integer or a decimal (fraction cut off); else none.
std::optional<qint64> parseHeaderNumber(const QString& text);

}  // namespace vornak
