#pragma once
// The platform store's side of purchases. On this platform there is no app store: the storefront
// has nothing to start and the purchase store's lists stay empty (top-ups are paid on the service's
// web page). Both exist so that what listens to them has something to listen to.
#include "common/Observable.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vornak {

struct StoreItem {
    QString id;
    QString title;
    QString priceText;
    bool operator==(const StoreItem&) const = default;
};

struct PurchaseEvent {
    QString itemId;
    bool operator==(const PurchaseEvent&) const = default;
};

class Storefront {
public:
    static Storefront& instance();
};

class PurchaseStore {
public:
    static PurchaseStore& instance();
    // Makes sure the store exists.
    static void ensure() { (void)instance(); }

    ObservableValue<QList<StoreItem>>& items() { return items_; }
    ObservableValue<QHash<QString, StoreItem>>& itemsById() { return itemsById_; }
    EventStream<PurchaseEvent>& purchaseEvents() { return purchaseEvents_; }

private:
    ObservableValue<QList<StoreItem>> items_;
    ObservableValue<QHash<QString, StoreItem>> itemsById_;
    EventStream<PurchaseEvent> purchaseEvents_;
};

}  // namespace vornak
