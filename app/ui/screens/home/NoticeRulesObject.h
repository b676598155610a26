#pragma once
// The notices' and quota displays' rules as QML sees them (`NoticeRules`): records come in as
// plain maps and texts go out in the interface language. The elements only lay out what these give.
#include "common/LibraryExport.h"
#include "servers/TrafficQuota.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

struct TopUpOffer;
struct AccessBanner;

// A quota as a map: "active", "state", "tariffLimitBytes", "tariffUsedBytes", "localBytes",
// "topupLeftBytes", "periodEnd" (ISO-8601 text, or absent for none).
QVariantMap quotaStateToVariant(const TrafficQuotaState& quota);
TrafficQuotaState quotaStateFromVariant(const QVariantMap& map);
// An offer as a map: "title", "subtitle" (absent for none), "packages": [{"id", "gb", "priceText"}].
TopUpOffer topUpOfferFromVariant(const QVariantMap& map);
// A banner as a map: "title", "text", "cta": {"text", "action", "url"}.
AccessBanner accessBannerFromVariant(const QVariantMap& map);

class VORNAK_SCREENS_EXPORT NoticeRulesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NoticeRules)
    QML_SINGLETON
    // The fixed texts of the notices and quota parts, by role.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)

public:
    static NoticeRulesObject* create(QQmlEngine*, QJSEngine*);

    QVariantMap texts() const;

    // Whether a part of `width` lays out compactly for its threshold at the theme's text scale.
    Q_INVOKABLE bool compact(qreal width, qreal threshold) const;
    // {"title", "detail", "showBar", "barValue", "barTone", "barValueText", "button", "buttonLabel", "label"}.
    Q_INVOKABLE QVariantMap usageCard(const QVariantMap& quota) const;
    // {"shown", "title", "detail", "label", "detailLines", "barTone"}.
    Q_INVOKABLE QVariantMap outCard(const QVariantMap& quota, bool withTopUp) const;
    // {"title", "line", "change", "label"}; `placeName` "" for none.
    Q_INVOKABLE QVariantMap placeCard(const QString& placeName) const;
    // {"shown", "rowOn", "exhausted", "caption", "title", "summary", "label", "action"
    // ("enterMode", "picked", "topUp"), "footnote"}.
    Q_INVOKABLE QVariantMap section(const QVariantMap& quota, bool showMeteredTab, bool anyLimitEntry,
                                    bool modeOn) const;
    // {"block", "plate"}.
    Q_INVOKABLE QVariantMap planSlot(const QVariantMap& quota, bool showMeteredTab, bool topUpAvailable,
                                     bool sessionHasOffer) const;
    Q_INVOKABLE QVariantMap quotaBlock(const QVariantMap& quota) const;
    Q_INVOKABLE QVariantMap quotaCard(const QVariantMap& quota) const;
    // {"title", "subtitle", "label"}.
    Q_INVOKABLE QVariantMap topUpPlate(const QVariantMap& offer) const;
    // {"exhausted", "first", "detail" ("" for none)}.
    Q_INVOKABLE QVariantMap topUpStatus(const QVariantMap& quota) const;
    // {"title", "price", "label"} of {"id", "gb", "priceText"}.
    Q_INVOKABLE QVariantMap topUpPackage(const QVariantMap& package) const;
    // {"title", "text", "buttonText", "closeLabel"}.
    Q_INVOKABLE QVariantMap accessBanner(const QVariantMap& banner) const;
    // Whether the access banner covers the home page, from the view state map's "accessVpnEnabled",
    // "accessNoticeDismissed" and "accessBanner".
    Q_INVOKABLE bool accessBannerShown(const QVariantMap& viewState, bool tourShowing) const;
    // The sign-in forms' attempt line, "" while none shows (no request, or its first try).
    Q_INVOKABLE QString attemptLine(bool active, int attempt, int total) const;

signals:
    void textsChanged();

private:
    NoticeRulesObject();
};

}  // namespace vornak
