#pragma once
// What the countries screen holds while it is open: the home controller, to which it forwards every
// list operation, and the callback that takes the shell back home once a choice was made.
#include "connect/CountryListController.h"
#include "connect/HomeController.h"

#include <functional>
#include <optional>

namespace vornak {

class CountryPickerBinding final : public CountryListController {
public:
    CountryPickerBinding(HomeController& home, std::function<void()> close) : home_(home), close_(std::move(close)) {}

    QCoro::Task<> pick(CoreConfigRow row, bool byCountry, bool exact);
    QCoro::Task<> pickAuto(CoreConfigRow best);

    const HomeViewState& viewState() const override { return home_.state(); }
    [[nodiscard]] Subscription subscribeViewState(std::function<void(const HomeViewState&)> listener) override {
        return home_.subscribe(std::move(listener));
    }
    QCoro::Task<> pickEntry(CoreConfigRow entry, bool countryMode, bool singleServer) override {
        return pick(std::move(entry), countryMode, singleServer);
    }
    QCoro::Task<> chooseAutomatic(CoreConfigRow entry) override { return pickAuto(std::move(entry)); }
    QCoro::Task<> refresh() override { return home_.refresh(); }
    QCoro::Task<> checkAllCountries() override { return home_.checkAllCountries(); }
    // Closes the tab only when the mode was switched on (an entry came back).
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource source) override;
    double sheetHeight() const override { return home_.sheetHeight(); }
    void setSheetHeight(double height) override { home_.setSheetHeight(height); }
    void notice(const QString& text) override { home_.showNotice(text); }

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
