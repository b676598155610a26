#pragma once
// What the country lists (the countries tab, the home's sheet and side panel) and the network check
// page may ask of the connection side. The home controller answers directly; the countries tab
// hands out its `CountryPickerBinding`, which also takes the shell back home after a choice.
#include "common/Observable.h"
#include "connect/HomeViewState.h"
#include "connect/MeteredSources.h"
#include "storage/DbRecords.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace vornak {

class CountryListController {
public:
    virtual ~CountryListController() = default;

    virtual const HomeViewState& viewState() const = 0;
    [[nodiscard]] virtual Subscription subscribeViewState(std::function<void(const HomeViewState&)> listener) = 0;

    virtual QCoro::Task<> pickEntry(CoreConfigRow entry, bool countryMode, bool singleServer) = 0;
    virtual QCoro::Task<> chooseAutomatic(CoreConfigRow entry) = 0;
    // Pull-to-refresh: the session first, then every stored subscription.
    virtual QCoro::Task<> refresh() = 0;
    virtual QCoro::Task<> checkAllCountries() = 0;
    // The entry the mode switched to, or none when the mode did not come on.
    virtual QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource source) = 0;

    // Sheets opened from a list save this before opening and put it back after closing; the
    // details sheet writes its content's height here.
    virtual double sheetHeight() const = 0;
    virtual void setSheetHeight(double height) = 0;

    virtual void notice(const QString& text) = 0;
};

}  // namespace vornak
