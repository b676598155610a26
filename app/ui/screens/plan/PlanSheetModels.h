#pragma once
// The states of the plan's sheets: the trial offer (texts only), the traffic top-up (the chosen
// package and the pay action) and the mobile network limit information (its quota line and
// buttons), and the caption that follows the purchase store's list.
#include "common/LibraryExport.h"
#include "backend/TrialOffer.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "connect/TopUpController.h"
#include "ui/shell/MeteredModeSheets.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vornak {

// A trial offer from a map: "daysLeft", "countries", "devices", "reminder", "freeCountries",
// "freeCountry" (absent for none).
TrialOffer trialOfferFromVariant(const QVariantMap& map);

class VORNAK_SCREENS_EXPORT TrialOfferSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap offer READ offerMap WRITE setOfferMap NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    // [{"done", "head", "tail", "tone", "key"}], top to bottom.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString keepLabel READ keepLabel NOTIFY changed)
    Q_PROPERTY(QString dismissLabel READ dismissLabel NOTIFY changed)

public:
    explicit TrialOfferSheetModel(QObject* parent = nullptr);
    ~TrialOfferSheetModel() override;

    void setOffer(const TrialOffer& offer);
    QVariantMap offerMap() const { return offerMap_; }
    void setOfferMap(const QVariantMap& map) { setOffer(trialOfferFromVariant(map)); }
    QString title() const { return title_; }
    QString body() const { return body_; }
    QVariantList lines() const { return lines_; }
    QString keepLabel() const { return keepLabel_; }
    QString dismissLabel() const { return dismissLabel_; }

    Q_INVOKABLE qreal contentHeight(qreal windowHeight, qreal topInset, qreal bottomInset) const;
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    TrialOffer offer_;
    QVariantMap offerMap_;
    QString title_;
    QString body_;
    QVariantList lines_;
    QString keepLabel_;
    QString dismissLabel_;
    Subscription storeWatch_;
};

class VORNAK_SCREENS_EXPORT TopUpSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The offer as a map (the top-up parts' form); the request's offer once one is given.
    Q_PROPERTY(QVariantMap offer READ offerMap WRITE setOfferMap NOTIFY changed)
    Q_PROPERTY(QVariantList packages READ packages NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QString payLabel READ payLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantMap quota READ quota NOTIFY changed)
    Q_PROPERTY(bool quotaActive READ quotaActive NOTIFY changed)

public:
    explicit TopUpSheetModel(QObject* parent = nullptr);
    ~TopUpSheetModel() override;

    // The packages and the buy action of one showing; the selection starts at the default package.
    void setRequest(TopUpSheetRequest request);
    QVariantMap offerMap() const;
    void setOfferMap(const QVariantMap& map);
    QVariantList packages() const;
    QString selectedId() const;
    QString payLabel() const;
    bool busy() const;
    QVariantMap quota() const;
    bool quotaActive() const;

    // A tap on a tile: another package becomes the chosen one; the chosen one stays.
    Q_INVOKABLE void select(const QString& id);
    // Hands the chosen package to the buy action; the sheet closes once the order's page opened.
    Q_INVOKABLE void pay();

signals:
    void changed();
    void closeRequested();

private:
    TopUpSheetRequest request_;
    QString selectedId_;
    Subscription quotaWatch_;
    Subscription busyWatch_;
    Subscription storeWatch_;
    LifetimeGuard lifetime_;
};

class VORNAK_SCREENS_EXPORT LimitInfoSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString quotaLine READ quotaLine NOTIFY changed)
    // The enable and not-now buttons instead of the acknowledgement.
    Q_PROPERTY(bool offerEnable READ offerEnable WRITE setOfferEnable NOTIFY changed)
    // The enable button acts (only with a controller to switch the mode on).
    Q_PROPERTY(bool canEnable READ canEnable NOTIFY changed)

public:
    explicit LimitInfoSheetModel(QObject* parent = nullptr);
    ~LimitInfoSheetModel() override;

    void setActions(MeteredInfoActions actions);
    QString quotaLine() const;
    bool offerEnable() const { return actions_.offerEnable; }
    void setOfferEnable(bool offer);
    bool canEnable() const { return static_cast<bool>(actions_.switchOn); }

    Q_INVOKABLE void enable();

signals:
    void changed();

private:
    MeteredInfoActions actions_;
    Subscription quotaWatch_;
    Subscription sessionWatch_;
};

// `ListenableTextBuilder`'s caption: one fixed catalogue text, told again after every change of the
// purchase store's item list and of the language.
class VORNAK_SCREENS_EXPORT PurchaseListCaption : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString caption READ caption NOTIFY changed)

public:
    explicit PurchaseListCaption(QObject* parent = nullptr);
    ~PurchaseListCaption() override;
    QString caption() const;

signals:
    void changed();

private:
    Subscription storeWatch_;
};

}  // namespace vornak
