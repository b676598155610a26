#include "ui/screens/support/PageMessageBar.h"

namespace vornak {

void PageMessageBar::show(const QString& text, qint64 showMs) { show(text, Action{}, showMs); }

void PageMessageBar::show(const QString& text, Action action, qint64 showMs) {
    timer_.stop();
    text_ = text;
    action_ = std::move(action);
    shown_ = true;
    ++serial_;
    if (!(action_.run && action_.staysUntilActedOn)) timer_.start(showMs, [this] { dismiss(); });
    emit changed();
}

void PageMessageBar::act() {
    if (!shown_) return;
    auto run = std::move(action_.run);
    dismiss();
    if (run) run();
}

void PageMessageBar::dismiss() {
    timer_.stop();
    if (!shown_) return;
    shown_ = false;
    action_ = {};
    emit changed();
}

}  // namespace vornak
