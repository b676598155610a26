#pragma once
// A country list controller for the pictures: it answers nothing, so the lists stand as the
// fixture shows them.
#include "connect/CountryListController.h"

namespace vornak {

class FixtureListController : public CountryListController {
public:
    const HomeViewState& viewState() const override { return state; }
    Subscription subscribeViewState(std::function<void(const HomeViewState&)>) override { return {}; }
    QCoro::Task<> pickEntry(CoreConfigRow, bool, bool) override { co_return; }
    QCoro::Task<> chooseAutomatic(CoreConfigRow) override { co_return; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> checkAllCountries() override { co_return; }
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource) override { co_return std::nullopt; }
    double sheetHeight() const override { return 0; }
    void setSheetHeight(double) override {}
    void notice(const QString&) override {}

    HomeViewState state;
};

}  // namespace vornak
