#pragma once
// The home page's side data in the app: the plan, the country counts and the notes beside the
// knob, recomputed from the session, the stored entries of the session, the traffic quota and the
// controller's metered mode, and handed to the page whenever one of them changes.
#include "common/Async.h"
#include "common/Observable.h"
#include "servers/TrafficQuota.h"
#include "storage/DbRecords.h"
#include "ui/screens/home/HomeViewModelRules.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

namespace vornak {

class HomeController;

// The stored rows as the side data counts them.
QList<HomeStoredEntry> homeStoredEntries(const QList<CoreConfigRow>& rows);
// The page's properties that carry the side data.
QVariantMap homeSideProperties(const HomeSideData& side);
// The quota's part of the inputs: a metered quota, and whether it is spent by the one rule.
void fillQuotaInputs(HomeSideInputs& in, const TrafficQuotaState& quota);

class ShellHomeSide : public QObject {
public:
    // Reads the stored entries at once and again after each session change. `controller` may be
    // null (a shell without one): the metered mode then counts as off.
    ShellHomeSide(QQuickItem* home, HomeController* controller, QObject* parent);
    ~ShellHomeSide() override;

    const HomeSideData& current() const { return side_; }

private:
    void reloadEntries();
    void apply();

    QPointer<QQuickItem> home_;
    QPointer<HomeController> controller_;
    QList<HomeStoredEntry> entries_;
    HomeSideData side_;
    bool applied_ = false;
    // A read that ends after a newer one started is dropped.
    Generation reads_;
    Subscription session_;
    Subscription quota_;
    Subscription view_;
    Subscription tour_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
