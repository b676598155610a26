#include "ui/screens/home/AccountNoteModel.h"

#include "ui/screens/ScreenStrings.h"

namespace vornak {

AccountNoteModel::AccountNoteModel(QObject* parent) : QObject(parent) {
    watch_ = AccountNotePort::instance().watch([this] { emit changed(); });
    timer_.start(kAutoRefreshMs, [this] { tick(); });
}

void AccountNoteModel::setExplicitText(const QString& text) {
    if (text == explicitText_) return;
    explicitText_ = text;
    emit changed();
}

void AccountNoteModel::setSubscriptionActive(bool active) {
    if (active == subscriptionActive_) return;
    subscriptionActive_ = active;
    emit changed();
}

QString AccountNoteModel::text() const {
    if (!explicitText_.isEmpty()) return explicitText_;
    return accountStatusText(AccountNotePort::instance().status(), *screenStrings());
}

QString AccountNoteModel::retryLabel() const { return screenStrings()->retryButton(); }

void AccountNoteModel::refresh() {
    if (busy_) return;
    busy_ = true;
    emit changed();
    detach(runRefresh());
}

QCoro::Task<> AccountNoteModel::runRefresh() {
    const LifetimeGuard::Watch alive = guard_.watch();
    try {
        auto task = AccountNotePort::instance().refresh();
        co_await task;
    } catch (...) {
        // The note keeps showing whatever state the session is in.
    }
    if (!alive) co_return;
    busy_ = false;
    emit changed();
}

void AccountNoteModel::tick() {
    if (busy_) return;
    if (accountAtDeviceLimit(AccountNotePort::instance().status())) refresh();
}

}  // namespace vornak
