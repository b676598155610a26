#pragma once
// The Limit offer: nothing loads on mobile data, so the mobile network mode is offered with the
// plan's gigabytes and the date they last until; the quota card under it; enable, or top up and
// enable when the quota is spent, or not now.
#include "common/LibraryExport.h"
#include "connect/LimitOffer.h"
#include "servers/TrafficQuota.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace vornak {

class UiStrings;

// The explanation under the title, with the quota's gigabytes and its period end when known.
QString limitOfferText(const TrafficQuotaState& quota, const UiStrings& strings);

class VORNAK_SCREENS_EXPORT LimitOfferModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Limit offer's sheet")
    Q_PROPERTY(QVariantMap quota READ quota NOTIFY quotaChanged)
    Q_PROPERTY(QString text READ text NOTIFY quotaChanged)
    Q_PROPERTY(bool exhausted READ exhausted NOTIFY quotaChanged)

public:
    struct Links {
        std::function<TrafficQuotaState()> quota;
        std::function<std::shared_ptr<void>(std::function<void()>)> watchQuota;
        // Closes the sheet with the answer.
        std::function<void(LimitOfferAnswer)> answer;
    };

    explicit LimitOfferModel(Links links, QObject* parent = nullptr);

    QVariantMap quota() const;
    QString text() const;
    bool exhausted() const;

    // "enable", "topUp" or "notNow".
    Q_INVOKABLE void answer(const QString& name);

signals:
    void quotaChanged();

private:
    TrafficQuotaState current() const { return links_.quota ? links_.quota() : TrafficQuotaState{}; }

    Links links_;
    bool answered_ = false;
    std::shared_ptr<void> watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vornak
