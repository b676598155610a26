#pragma once
// The home page's side data in the app: the plan, the country counts and the notes beside the
// knob, recomputed from the session, the country list of the stored entries and locked servers,
// the traffic quota and the controller's view, and handed to the page whenever one of them changes.
#include "common/Async.h"
#include "common/Observable.h"
#include "servers/TrafficQuota.h"
#include "storage/DbRecords.h"
#include "ui/screens/countries/CountryItems.h"
#include "ui/screens/countries/ServerListBuilder.h"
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
// The country list's items as the side data counts them.
std::vector<HomeCountryItem> homeCountryItems(const QList<CountryItem>& items);
// The page's properties that carry the side data.
QVariantMap homeSideProperties(const HomeSideData& side);
// The quota's part of the inputs: a metered quota, and whether it is spent by the one rule.
void fillQuotaInputs(HomeSideInputs& in, const TrafficQuotaState& quota);

class ShellHomeSide : public QObject {
public:
    // Follows the stored entries and locked servers with its own list builder. `controller` may be
    // null (a shell without one): the metered mode then counts as off and nothing is selected.
    ShellHomeSide(QQuickItem* home, HomeController* controller, QObject* parent);
    ~ShellHomeSide() override;

    const HomeSideData& current() const { return side_; }

private:
    void apply();

    QPointer<QQuickItem> home_;
    QPointer<HomeController> controller_;
    ServerListBuilder list_;
    HomeSideData side_;
    bool applied_ = false;
    Subscription session_;
    Subscription quota_;
    Subscription view_;
    Subscription tour_;
};

}  // namespace vornak
