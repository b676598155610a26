#include "entry/UpdateWiring.h"

#include "connect/AppStateStore.h"
#include "connect/ConnectivityServices.h"
#include "connect/HomeController.h"
#include "connect/HomeHooks.h"
#include "connect/ReviewRule.h"
#include "connect/UpdateGate.h"
#include "connect/UpdateService.h"
#include "desktop/VpnService.h"

#include <QPointer>

namespace vornak {
namespace {

bool connected() { return AppStateStore::instance().state().vpnActionState == VpnActionState::connected; }

void askReviewRule(HomeController& home) {
    if (!home.active()) return;
    const std::optional<QDateTime> start =
        connected() ? std::optional<QDateTime>(ConnectivityServices::instance().startTime()) : std::nullopt;
    if (!start || !start->isValid()) return;
    const bool verified = home.state().tunnelVerifyState == TunnelVerifyState::verified && connected();
    detach(ReviewRule::instance().maybeAskReview(reviewSurfaceVisible().value(), home.state().meteredMode, verified,
                                                 start->msecsTo(clock().nowLocal())));
}

std::function<void(HomeController&)>& reviewStep() {
    static std::function<void(HomeController&)> step = askReviewRule;
    return step;
}

constexpr const char* kReviewTriggerName = "vornak-review-trigger";

// Holds one home screen's review trigger for as long as the screen's controller lives.
class ReviewTriggerHolder : public QObject {
public:
    explicit ReviewTriggerHolder(HomeController& home)
        : QObject(&home),
          trigger_(reviewSurfaceVisible(),
                   {[&home] { return home.state().tunnelVerifyState == TunnelVerifyState::verified; },
                    []() -> std::optional<QDateTime> {
                        if (!connected()) return std::nullopt;
                        const QDateTime start = ConnectivityServices::instance().startTime();
                        return start.isValid() ? std::optional<QDateTime>(start) : std::nullopt;
                    },
                    [alive = QPointer<HomeController>(&home)] {
                        if (alive && alive->active()) reviewStep()(*alive);
                    }}) {
        setObjectName(QString::fromLatin1(kReviewTriggerName));
    }

private:
    ReviewTrigger trigger_;
};

}  // namespace

void installAskReviewIfReady(std::function<void(HomeController& home)> step) { reviewStep() = std::move(step); }

void installUpdateServices() {
    static bool installed = false;
    if (installed) return;
    installed = true;

    UpdateGate::Parts gate;
    gate.connectionState = [] { return AppStateStore::instance().state().vpnActionState; };
    gate.stopVpn = [](const QString& reason) { detach(VpnService::instance().requestStop(reason)); };
    gate.setAvailableUpdate = [](const std::optional<AppUpdateInfo>& u) {
        AppStateStore::instance().setAvailableUpdate(u);
    };
    UpdateGate::install(std::move(gate));

    HomeHooks hooks = homeHooks();
    hooks.autoUpdateCheck = [](HomeController& home) -> QCoro::Task<> {
        QPointer<HomeController> alive(&home);
        AutoUpdateCheckParts parts;
        parts.stillShown = [alive] { return alive && alive->active(); };
        parts.setAvailableUpdate = [](const std::optional<AppUpdateInfo>& u) {
            AppStateStore::instance().setAvailableUpdate(u);
        };
        // Runs on its own: the controller's start does not wait the 3 s.
        detach(autoUpdateCheck(std::move(parts)));
        co_return;
    };
    hooks.startWatches = [previous = hooks.startWatches](HomeController& home) {
        previous(home);
        if (!home.findChild<QObject*>(QString::fromLatin1(kReviewTriggerName), Qt::FindDirectChildrenOnly))
            new ReviewTriggerHolder(home);
    };
    installHomeHooks(std::move(hooks));
}

}  // namespace vornak
