#pragma once
// The paywall's state: the plan options of the backend's offers with the chosen one, the feature
// lines and the active plan's chip, rebuilt on every change of the session, the offers and the
// purchase store's list. The chosen code lives as long as the page.
#include "common/LibraryExport.h"
#include "common/Observable.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vornak {

class VORNAK_SCREENS_EXPORT PaywallModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{"code", "label", "mainPrice", "secondaryPrice" (absent for none)}] in the offers' order.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    // The current option's code, "" without options.
    Q_PROPERTY(QString currentCode READ currentCode NOTIFY changed)
    Q_PROPERTY(QString countriesLine READ countriesLine NOTIFY changed)
    Q_PROPERTY(QString devicesLine READ devicesLine NOTIFY changed)
    // "" unless a paid plan with a known end is active.
    Q_PROPERTY(QString activeChip READ activeChip NOTIFY changed)
    // The hero photo is on in the appearance.
    Q_PROPERTY(bool photo READ photo NOTIFY changed)

public:
    explicit PaywallModel(QObject* parent = nullptr);
    ~PaywallModel() override;

    QVariantList options() const { return options_; }
    QString currentCode() const { return currentCode_; }
    QString countriesLine() const { return countriesLine_; }
    QString devicesLine() const { return devicesLine_; }
    QString activeChip() const { return activeChip_; }
    bool photo() const;

    Q_INVOKABLE void choose(const QString& code);
    // The current option's page, or the account page when it has none.
    Q_INVOKABLE void continueToPayment() const;
    Q_INVOKABLE void close() const;
    Q_INVOKABLE void openPrivacy() const;
    Q_INVOKABLE qreal photoHeight(qreal windowHeight, qreal topInset, qreal bottomInset) const;
    Q_INVOKABLE qreal headlineGap(qreal photoHeight, qreal topInset) const;

    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    std::optional<QString> chosen_;
    QVariantList options_;
    QString currentCode_;
    std::optional<QString> currentUrl_;
    QString countriesLine_;
    QString devicesLine_;
    QString activeChip_;
    Subscription sessionWatch_;
    Subscription catalogWatch_;
    Subscription storeWatch_;
};

}  // namespace vornak
