/*
 * Stands in for both sides the country list talks to: the controller it sends actions to and the
 * sources its snapshot is built from. Actions end up as short strings in one list, in call order,
 * so a test can compare the whole sequence at once. Data goes the other way: a test publishes a
 * view state or sets an observable value, and subscribed listeners receive it. A refresh stays
 * suspended until the test sets its event, which makes the state in between observable.
 */
#pragma once
// A country list controller that records what the lists ask of it, and snapshot sources a test
// feeds by hand.
#include "CountryTestKit.h"
#include "common/Async.h"
#include "connect/CountryListController.h"
#include "ui/screens/countries/ServerListBuilder.h"

#include <QStringList>
#include <memory>

namespace vornak::test {

class FakeListController : public CountryListController {
public:
    const HomeViewState& viewState() const override { return state_; }
    Subscription subscribeViewState(std::function<void(const HomeViewState&)> listener) override {
        return changes_.subscribe(std::move(listener));
    }
    QCoro::Task<> pickEntry(CoreConfigRow entry, bool countryMode, bool singleServer) override {
        // The first arg call fills %1, so the two-string call after it fills %2 and %3.
        calls << QStringLiteral("pick %1 country %2 single %3")
                     .arg(entry.id)
                     .arg(countryMode ? "on" : "off", singleServer ? "on" : "off");
        co_return;
    }
    QCoro::Task<> chooseAutomatic(CoreConfigRow entry) override {
        calls << QStringLiteral("auto %1").arg(entry.id);
        co_return;
    }
    QCoro::Task<> refresh() override {
        // Recorded before the wait, so the call is visible while the refresh is still pending.
        calls << QStringLiteral("refresh");
        co_await refreshed.wait();
    }
    QCoro::Task<> checkAllCountries() override {
        calls << QStringLiteral("check all");
        co_return;
    }
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource) override {
        calls << QStringLiteral("metered");
        co_return std::nullopt;
    }
    double sheetHeight() const override { return height; }
    void setSheetHeight(double h) override { height = h; }
    void notice(const QString& text) override { notices << text; }

    void publish(HomeViewState state) {
        // Stored before it is published, so a listener that reads viewState() sees the state it
        // was just told about.
        state_ = std::move(state);
        changes_.publish(state_);
    }

    QStringList calls;
    QStringList notices;
    double height = 120;
    AsyncEvent refreshed;

private:
    HomeViewState state_;
    EventStream<HomeViewState> changes_;
};

// The snapshot's inputs as a test sets them.
struct FakeSources {
    ObservableValue<QList<CoreConfigRow>> entries;
    ObservableValue<QList<LockedServer>> lockedServers;
    ObservableValue<bool> pinging{false};
    CountryListMarks marks;
    int markReads = 0;

    // The lambdas capture this, so the object must stay in place and outlive whatever uses the
    // sources.
    ServerListBuilder::Sources sources() {
        ServerListBuilder::Sources s;
        s.entries = [this](std::function<void(const QList<CoreConfigRow>&)> listener) {
            // The current value is delivered first, and the listener is moved only afterwards,
            // since a moved-from function could no longer be called.
            listener(entries.value());
            return entries.subscribe(std::move(listener));
        };
        s.lockedServers = [this](std::function<void(const QList<LockedServer>&)> listener) {
            listener(lockedServers.value());
            return lockedServers.subscribe(std::move(listener));
        };
        s.pinging = [this](std::function<void(const bool&)> listener) {
            listener(pinging.value());
            return pinging.subscribe(std::move(listener));
        };
        s.marks = [this]() -> std::optional<CountryListMarks> {
            ++markReads;
            return marks;
        };
        return s;
    }
};

}  // namespace vornak::test
