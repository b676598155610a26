/*
 * Gives the entry choice and the subscription refresh a guarded view of the home controller, and
 * joins both to the home hooks. Each call checks a QPointer first, so a destroyed controller
 * yields a neutral answer (false, 0, or no action). HomeChoiceHost also follows the controller's
 * view state to time changes of network link. installHomeChoice works on a copy of the current
 * hooks, and its changes count only once the copy is installed again.
 */
#include "entry/HomeControllerAdapters.h"

#include "common/Clock.h"
#include "entry/HomeChoiceWiring.h"
#include "health/choice/DeferredHint.h"
#include "health/choice/SkipRules.h"
#include "health/repair/HomeRepair.h"
#include "health/watch/TunnelWatchdog.h"
#include "servers/ProfilesService.h"

namespace vornak {

// lastKind_ starts from the controller's present state, so a first view with the same kind is not
// taken for a change of link.
HomeChoiceHost::HomeChoiceHost(HomeController& controller)
    : controller_(&controller), lastKind_(controller.state().networkKind) {
    viewSub_ = controller.subscribe([this](const HomeViewState& view) { onView(view); });
}

// Takes kinds A, unknown, B: the unknown view is skipped, lastKind_ stays A, and the time is
// stamped when B arrives. With A, unknown, A nothing is stamped.
void HomeChoiceHost::onView(const HomeViewState& view) {
    // Only a move between two known links counts: losing the link and finding the same one again
    // leaves the same network, and its recent failures still say something about it.
    if (view.networkKind != NetworkKind::unknown && view.networkKind != lastKind_) {
        // Coming from unknown, the first known kind is only recorded: there was no earlier link to
        // move from. The test needs the old lastKind_, so it runs before the assignment.
        if (lastKind_ != NetworkKind::unknown) linkChangedAtMs_ = clock().epochMs();
        lastKind_ = view.networkKind;
    }
}

// A record passed to rememberSearch shows here only while no HomeRepair is found for the
// controller.
LastSearchRecord HomeChoiceHost::lastSearch() const {
    if (controller_)
        if (const HomeRepair* repair = HomeRepair::of(*controller_)) return repair->lastSearch;
    return lastSearch_;
}

bool HomeChoiceHost::isActive() const { return controller_ && controller_->active(); }
qint64 HomeChoiceHost::selectedEntryId() const { return controller_ ? controller_->state().selectedEntryId : 0; }
bool HomeChoiceHost::exactEntry() const { return controller_ && controller_->state().exactEntry; }
bool HomeChoiceHost::autoChoiceRunning() const { return controller_ && controller_->state().autoChoiceRunning; }
int HomeChoiceHost::triedEntryCount() const { return controller_ ? controller_->state().triedEntryCount : 0; }
bool HomeChoiceHost::startPending() const { return controller_ && controller_->state().startPending; }

void HomeChoiceHost::rememberEntryPlace(const CoreConfigRow& row) {
    if (controller_) controller_->rememberEntryPlace(row);
}

void HomeChoiceHost::publishPickedEntry(qint64 entryId, const QString& name) {
    // The id, the name and the cleared exactEntry go out in one publish, not as separate updates.
    if (controller_) controller_->publish({.selectedEntryId = entryId, .selectedEntryName = name, .exactEntry = false});
}

void HomeChoiceHost::publishTriedEntryCount(int count) {
    if (controller_) controller_->publish({.triedEntryCount = count});
}

void HomeChoiceHost::refreshSelectedEntry(qint64 entryId) {
    // The pick goes on without waiting for the name and place; the controller drops a late answer
    // for an entry that is no longer selected.
    if (controller_) detach(controller_->refreshSelectedEntry(entryId));
}

QCoro::Task<> HomeControllerCallsAdapter::syncSession() {
    if (!controller_) co_return;
    auto syncing = controller_->syncSession();
    co_await syncing;
}

bool HomeControllerCallsAdapter::isActive() const { return controller_ && controller_->active(); }

qint64 HomeControllerCallsAdapter::selectedEntryId() const {
    return controller_ ? controller_->state().selectedEntryId : 0;
}

// Reads controller_ again after the wait, so the adapter must outlive the task. If the selection
// was 7 and the reconciliation finds 9, the answer is 9, or 7 when the controller was destroyed in
// between.
QCoro::Task<qint64> HomeControllerCallsAdapter::reconcileSelectedEntry() {
    if (!controller_) co_return 0;
    const qint64 before = controller_->state().selectedEntryId;
    auto reconciling = controller_->reconcileSelectedEntry();
    const ReconciledSelection found = co_await reconciling;
    // A controller that went away meanwhile answered for nothing; the caller sees it inactive.
    co_return controller_ ? found.entryId : before;
}

void HomeControllerCallsAdapter::publishSelectedEntry(qint64 id) {
    if (controller_) controller_->publish({.selectedEntryId = id});
}

QCoro::Task<> HomeControllerCallsAdapter::refreshSelectedEntry(qint64 id) {
    if (!controller_) co_return;
    auto refreshing = controller_->refreshSelectedEntry(id);
    co_await refreshing;
}

void installHomeChoice() {
    HomeHooks hooks = homeHooks();
    hooks.pickEntryForNetwork = [](const QList<CoreConfigRow>& rows, bool limit, NetworkMode mode, NetworkKind kind) {
        return pickEntryForNetwork(rows, limit, mode, kind);
    };
    hooks.watchdogSwitches = [](HomeHooks::SwitchListener listener) {
        // The subscription goes back to the caller, whose listener moves into the handler and
        // receives only the entry's id and name.
        return TunnelWatchdog::instance().events().subscribe(
            [listener = std::move(listener)](const WatchdogSwitchEvent& e) { listener(e.entryId, e.name); });
    };
    // The lists' pull-to-refresh: the session first, then every stored subscription.
    hooks.refreshLists = [](HomeController& controller) -> QCoro::Task<> {
        // The adapter lives in the coroutine's frame and so lasts through the wait below. The
        // lambda captures nothing, which keeps the running coroutine independent of the hook
        // object that started it.
        HomeControllerCallsAdapter calls(controller);
        auto refreshing = ProfilesService::refreshAll(calls);
        co_await refreshing;
    };
    addEntryChoiceHooks(hooks);
    installHomeHooks(std::move(hooks));
}

}  // namespace vornak
