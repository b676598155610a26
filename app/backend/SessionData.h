#pragma once
// The decoded answer of GET "/session": the account's whole picture. Decoding never fails on
// content: every record has a defined value for every absent, null or mistyped member.
#include "common/Json.h"
#include "i18n/Locales.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vornak {

struct SessionServer {
    QString tag;
    QString title;
    QString country;
    QString label;
    QString flag;
    QString protocol;
    bool metered = false;
    bool available = true;
    bool recommended = false;
    bool reserve = false;
    qint64 sort = 0;
    std::optional<QString> reason;
    QStringList networks;
    std::optional<bool> recommendedWifi;
    std::optional<bool> recommendedCellular;
    QString countryCode;  // trimmed, upper case
    QString pool;         // trimmed, lower case
    bool anchor = false;
    bool locked = false;
    QString lockReason;
    QString lockMessage;
    QString lockPlan;
    QStringList sniPool;
    std::optional<QString> city;

    static SessionServer fromJson(const Json& value);
    bool operator==(const SessionServer&) const = default;
};

struct AfterTrialInfo {
    QString plan;
    QStringList countries;  // at most 50 distinct two-letter codes
    static AfterTrialInfo fromJson(const Json& value);
    bool operator==(const AfterTrialInfo&) const = default;
};

struct SubscriptionInfo {
    QString status = QStringLiteral("none");
    QString planCode;
    QString planTitle;
    std::optional<QString> source;
    std::optional<bool> autoRenew;
    std::optional<QDateTime> expiresAt;
    std::optional<qint64> secondsLeft;
    std::optional<QDateTime> periodStart;
    bool reminder = false;
    std::optional<AfterTrialInfo> afterTrial;

    static SubscriptionInfo fromJson(const Json& value);
    bool operator==(const SubscriptionInfo&) const = default;
};

struct QuotaInfo {
    QString mode = QStringLiteral("unlimited");
    QString state = QStringLiteral("ok");
    std::optional<qint64> limitBytes;
    std::optional<qint64> usedBytes;
    std::optional<qint64> tariffLimitBytes;
    std::optional<qint64> tariffUsedBytes;
    std::optional<QDateTime> tariffPeriodEnd;
    qint64 purchasedLeftBytes = 0;

    static QuotaInfo fromJson(const Json& value);
    bool operator==(const QuotaInfo&) const = default;
};

struct AccessCta {
    QString text;
    QString action;  // "devices", "renew" or "url" are understood by the home screen
    QString url;
    bool operator==(const AccessCta&) const = default;
};

struct AccessBanner {
    QString title;
    QString text;
    AccessCta cta;
    static AccessBanner fromJson(const Json& value);
    bool operator==(const AccessBanner&) const = default;
};

struct AccessInfo {
    bool vpnEnabled = true;
    QString reason;
    std::optional<AccessBanner> banner;
    static AccessInfo fromJson(const Json& value);
    bool operator==(const AccessInfo&) const = default;
};

struct ReferralInfo {
    QString code;
    QString shareLink;  // https with a host, else empty
    bool canApply = false;
    std::optional<qint64> invitedCount;
    std::optional<qint64> bonusPercent;
    std::optional<qint64> bonusDays;
    QString headline;
    static ReferralInfo fromJson(const Json& value);
    bool operator==(const ReferralInfo&) const = default;
};

struct TopUpPackage {
    QString id;
    qint64 gb = 0;
    QString priceText;
    bool operator==(const TopUpPackage&) const = default;
};

struct TopUpOffer {
    QList<TopUpPackage> packages;
    QString defaultId;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    // None when no package survives.
    static std::optional<TopUpOffer> fromJson(const Json& value);
    bool operator==(const TopUpOffer&) const = default;
};

struct BoardNotice {
    QString title;
    QString body;
    QString buttonText;
    QString buttonUrl;
    QString email;
    static BoardNotice fromJson(const Json& value);
    bool operator==(const BoardNotice&) const = default;
};

struct SessionData {
    qint64 revision = 0;
    qint64 ttl = 300;
    bool forceLogout = false;
    QString logoutReason;
    QList<SessionServer> servers;
    std::vector<Json> outbounds;  // kept unchanged, joined to servers by "tag"
    std::optional<QString> supportUrl;
    qint64 deviceLimit = 0;
    qint64 deviceUsed = 0;
    std::optional<BoardNotice> board;
    SubscriptionInfo subscription;
    QuotaInfo quota;
    std::optional<QuotaInfo> meteredQuota;
    bool showMeteredTab = true;
    QString residenceCountry;
    bool residenceLocked = false;
    QString countryHint;
    AccessInfo access;
    std::optional<ReferralInfo> referral;
    std::optional<TopUpOffer> meteredTopup;

    bool hasOutbounds() const { return !outbounds.empty(); }
    // A readable name for a country code: the first server of that code with a name, else the
    // built-in name in the interface language; none for a code that has neither.
    std::optional<QString> countryName(const QString& code) const;
    std::optional<QString> countryName(const QString& code, VnLang lang) const;
    // Distinct countries among the open servers outside the metered pool.
    qint64 ordinaryCountryCount() const;
    static SessionData fromJson(const Json& value);
    bool operator==(const SessionData&) const = default;
};

// The device-limit figures of a 409 answer.
struct DeviceLimitInfo {
    qint64 limit = 0;
    qint64 used = 0;
    static DeviceLimitInfo fromJson(const Json& body);
    bool operator==(const DeviceLimitInfo&) const = default;
};

// The "message" of an error answer, for diagnostics: whitespace collapsed, cut to 300 characters.
QString sessionErrorMessage(const Json& body);

// Value rules shared by the backend's answers.
namespace sessionjson {
QString textForm(const Json& value);                      // a text as itself, other values as JSON
QString text(const Json& obj, const char* key);           // text form; empty for absent/null
bool trueOnly(const Json& obj, const char* key);           // true only for the literal true
bool falseOnly(const Json& obj, const char* key);          // false only for the literal false
std::optional<qint64> looseInt(const Json& obj, const char* key);
std::optional<qint64> numberInt(const Json& obj, const char* key);
std::optional<QDateTime> date(const Json& obj, const char* key);
const Json& object(const Json& obj, const char* key);      // an empty object when not an object
QStringList textList(const Json& obj, const char* key);
}  // namespace sessionjson

}  // namespace vornak
