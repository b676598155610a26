#pragma once
// The plan tab's state: the status card, the board notice, the referral card's place and the
// devices line, read again whenever the session, the locked servers, the quota or the language
// change. Each rebuild takes the time from the app clock; the tab sets no timer of its own.
#include "common/LibraryExport.h"
#include "backend/SessionData.h"
#include "common/Observable.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT PlanScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The session's metered tab is shown (never without a session).
    Q_PROPERTY(bool metered READ metered NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // {"pill": {"text", "tone", "icon"} or absent, "text", "progress": {"tone", "value"} or absent,
    // "note", "action": {"primary", "label"} or absent}; absent texts are "".
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    // The session's board notice, or an empty map.
    Q_PROPERTY(QVariantMap board READ board NOTIFY changed)
    Q_PROPERTY(bool referralShown READ referralShown NOTIFY changed)
    // The referral card's share button is the page's main action when the card has none.
    Q_PROPERTY(bool referralEmphasised READ referralEmphasised NOTIFY changed)
    Q_PROPERTY(QString devicesSubtitle READ devicesSubtitle NOTIFY changed)
    // For the mobile network slot: the quota map, whether top-ups are offered, the session's offer.
    Q_PROPERTY(QVariantMap quota READ quota NOTIFY changed)
    Q_PROPERTY(bool topUpAvailable READ topUpAvailable NOTIFY changed)
    Q_PROPERTY(QVariant offer READ offer NOTIFY changed)

public:
    explicit PlanScreenModel(QObject* parent = nullptr);
    ~PlanScreenModel() override;

    bool metered() const { return metered_; }
    QString kind() const { return kind_; }
    QString title() const { return title_; }
    QVariantMap card() const { return card_; }
    QVariantMap board() const { return board_; }
    bool referralShown() const { return referralShown_; }
    bool referralEmphasised() const;
    QString devicesSubtitle() const { return devicesSubtitle_; }
    QVariantMap quota() const { return quota_; }
    bool topUpAvailable() const { return topUpAvailable_; }
    QVariant offer() const { return offer_; }

    // The card's action: the paywall, or the account page for the manage action.
    Q_INVOKABLE void runAction();
    Q_INVOKABLE void openManage() const;
    Q_INVOKABLE void openPaywall() const;
    Q_INVOKABLE void openDevices() const;
    Q_INVOKABLE void openMeteredInfo(QQuickItem* context) const;
    Q_INVOKABLE void openTopUp() const;
    // Whether the compact action of `labelWidth` stands beside the note and bar in `availableWidth`.
    Q_INVOKABLE bool compactBeside(qreal availableWidth, qreal labelWidth) const;

    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    bool metered_ = false;
    QString kind_;
    QString title_;
    QVariantMap card_;
    QVariantMap board_;
    bool referralShown_ = false;
    bool primaryAction_ = false;
    bool manageAction_ = false;
    QString devicesSubtitle_;
    QVariantMap quota_;
    bool topUpAvailable_ = false;
    QVariant offer_;
    Subscription sessionWatch_;
    Subscription lockedWatch_;
    Subscription quotaWatch_;
};

// The offer as the top-up parts read it: {"title", "subtitle", "defaultId", "packages": [{"id", "gb",
// "priceText"}]}.
QVariantMap topUpOfferToVariant(const TopUpOffer& offer);

}  // namespace vornak
