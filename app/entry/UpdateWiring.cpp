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

// The trigger's step: the controller gathers what the rule needs, timed from the connection's start.
void askReviewRule(HomeController& home) {
    if (!home.active() || !connected()) return;
    const QDateTime start = ConnectivityServices::instance().startTime();
    if (!start.isValid()) return;
    home.askReviewIfReady(start.toMSecsSinceEpoch());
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
    hooks.askReview = [](HomeController&, const ReviewFacts& facts) {
        detach(ReviewRule::instance().maybeAskReview(facts.homeVisible, facts.meteredMode,
                                                     facts.tunnelVerifiedAndConnected, facts.sinceReferenceMs));
    };
    hooks.startWatches = [previous = hooks.startWatches](HomeController& home) {
        previous(home);
        if (!home.findChild<QObject*>(QString::fromLatin1(kReviewTriggerName), Qt::FindDirectChildrenOnly))
            new ReviewTriggerHolder(home);
    };
    installHomeHooks(std::move(hooks));
}

}  // namespace vornak
