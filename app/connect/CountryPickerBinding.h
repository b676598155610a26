#pragma once
// What the countries screen holds while it is open: the home controller and the callback that
// closes the countries tab once a choice was made.
#include "connect/HomeController.h"

#include <functional>
#include <optional>

namespace vornak {

class CountryPickerBinding {
public:
    CountryPickerBinding(HomeController& home, std::function<void()> close) : home_(home), close_(std::move(close)) {}

    QCoro::Task<> pick(CoreConfigRow row, bool byCountry, bool exact);
    QCoro::Task<> pickAuto(CoreConfigRow best);
    // Closes the tab only when the mode was switched on (an entry came back).
    QCoro::Task<> enterMeteredMode(MeteredEnableSource source);
    std::optional<double> toastLift() const { return home_.toastLift(); }
    void setToastLift(std::optional<double> lift) { home_.setToastLift(lift); }

private:
    void close() {
        if (close_) close_();
    }
    HomeController& home_;
    std::function<void()> close_;
    // The screen may close (and drop the binding) while a pick still runs.
    LifetimeGuard lifetime_;
};

}  // namespace vornak
