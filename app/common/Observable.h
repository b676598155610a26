#pragma once
// Published values and event streams for services that replace immutable records whole and let
// listeners react. Listeners are called synchronously, in subscription order.
#include "common/Async.h"

#include <map>
#include <memory>
#include <optional>

namespace vornak {

// Ends a subscription when destroyed (or by reset()).
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (cancel_) {
            auto c = std::move(cancel_);
            cancel_ = nullptr;
            c();
        }
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

template <typename T>
class EventStream {
public:
    using Listener = std::function<void(const T&)>;

    [[nodiscard]] Subscription subscribe(Listener fn) {
        const int id = ++state_->next;
        state_->listeners.emplace(id, std::move(fn));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id]() {
            if (auto s = weak.lock()) s->listeners.erase(id);
        });
    }

    void publish(const T& value) {
        auto state = state_;  // a listener may destroy the stream
        std::vector<int> ids;
        for (auto& [id, _] : state->listeners) ids.push_back(id);
        for (int id : ids) {
            auto it = state->listeners.find(id);
            if (it == state->listeners.end()) continue;
            auto fn = it->second;
            fn(value);
        }
    }

    // Waits for the next event that satisfies `pred`, at most `timeoutMs` of clock time
    // (negative: no limit). Gives the event, or nothing on timeout.
    QCoro::Task<std::optional<T>> next(std::function<bool(const T&)> pred, qint64 timeoutMs = -1) {
        auto hit = std::make_shared<std::optional<T>>();
        auto event = std::make_shared<AsyncEvent>();
        Subscription sub = subscribe([hit, event, pred](const T& v) {
            if (!event->isSet() && (!pred || pred(v))) {
                *hit = v;
                event->set();
            }
        });
        SingleShotTimer timer;
        if (timeoutMs >= 0) timer.start(timeoutMs, [event]() { event->set(); });
        co_await event->wait();
        co_return *hit;
    }

private:
    struct State {
        int next = 0;
        std::map<int, Listener> listeners;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A current value plus the stream of its changes.
template <typename T>
class ObservableValue {
public:
    ObservableValue() = default;
    explicit ObservableValue(T initial) : value_(std::move(initial)) {}

    const T& value() const { return value_; }

    // Replaces the value and tells the listeners (also when equal: records are replaced whole).
    void set(T value) {
        value_ = std::move(value);
        changes_.publish(value_);
    }
    // Replaces and notifies only when the value differs.
    bool setIfChanged(T value) {
        if (value == value_) return false;
        set(std::move(value));
        return true;
    }

    [[nodiscard]] Subscription subscribe(typename EventStream<T>::Listener fn) { return changes_.subscribe(std::move(fn)); }

    // Gives the value as soon as it satisfies `pred` (at once when it already does), or nothing
    // when `timeoutMs` of clock time pass first (negative: no limit).
    QCoro::Task<std::optional<T>> waitFor(std::function<bool(const T&)> pred, qint64 timeoutMs = -1) {
        // A copy: QCoro 0.8 moves from an lvalue handed to co_return.
        if (pred(value_)) co_return std::optional<T>(value_);
        co_return co_await changes_.next(pred, timeoutMs);
    }

private:
    T value_{};
    EventStream<T> changes_;
};

}  // namespace vornak
