#pragma once
// The home controller as the layers below it and beside it see it: the entry choice of the health
// components and the refresh of every subscription. The controller cannot implement their
// interfaces itself (health sits above it, and their calls differ from its own in shape), so each
// view here forwards to it and outlives it safely: once the controller is gone, the view answers
// "inactive" and its calls do nothing.
#include "connect/HomeController.h"
#include "health/choice/ChoiceHost.h"
#include "servers/HomeControllerCalls.h"

#include <QPointer>

namespace vornak {

class HomeChoiceHost final : public ChoiceHost {
public:
    explicit HomeChoiceHost(HomeController& controller);

    bool isActive() const override;
    qint64 selectedEntryId() const override;
    bool exactEntry() const override;
    bool autoChoiceRunning() const override;
    int triedEntryCount() const override;
    bool startPending() const override;

    // The search for a working server keeps the record; without one the host's own stands in.
    LastSearchRecord lastSearch() const override;
    void rememberSearch(LastSearchRecord search) { lastSearch_ = std::move(search); }
    std::optional<qint64> linkChangedAtMs() const override { return linkChangedAtMs_; }
    // The controller's own record: the start it belongs to clears it, the search and the choice add
    // to it, and the screen's figure is its size. A spare stands in once the controller is gone.
    TriedEntries& triedEntries() override { return controller_ ? controller_->triedEntries() : spareTried_; }

    void rememberEntryPlace(const CoreConfigRow& row) override;
    void publishPickedEntry(qint64 entryId, const QString& name) override;
    void publishTriedEntryCount(int count) override;
    void refreshSelectedEntry(qint64 entryId) override;

private:
    void onView(const HomeViewState& view);

    QPointer<HomeController> controller_;
    LastSearchRecord lastSearch_;
    std::optional<qint64> linkChangedAtMs_;
    TriedEntries spareTried_;
    NetworkKind lastKind_ = NetworkKind::unknown;
    Subscription viewSub_;
};

class HomeControllerCallsAdapter final : public HomeControllerCalls {
public:
    explicit HomeControllerCallsAdapter(HomeController& controller) : controller_(&controller) {}

    QCoro::Task<> syncSession() override;
    bool isActive() const override;
    qint64 selectedEntryId() const override;
    QCoro::Task<qint64> reconcileSelectedEntry() override;
    void publishSelectedEntry(qint64 id) override;
    QCoro::Task<> refreshSelectedEntry(qint64 id) override;

private:
    QPointer<HomeController> controller_;
};

// Puts the health components' network pick and the watchdog's switches into the process-wide home
// hooks, keeping the other hooks as they were installed.
void installHomeChoice();

}  // namespace vornak
