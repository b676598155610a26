#include "connect/CountryPickerBinding.h"

namespace vornak {

QCoro::Task<> CountryPickerBinding::pick(CoreConfigRow row, bool byCountry, bool exact) {
    const auto watch = lifetime_.watch();
    auto picking = home_.pickEntryByPerson(std::move(row), byCountry, exact);
    co_await picking;
    if (watch) close();
}

QCoro::Task<> CountryPickerBinding::pickAuto(CoreConfigRow best) {
    const auto watch = lifetime_.watch();
    auto picking = home_.pickAuto(std::move(best));
    co_await picking;
    if (watch) close();
}

QCoro::Task<std::optional<CoreConfigRow>> CountryPickerBinding::enterMeteredMode(MeteredEnableSource source) {
    const auto watch = lifetime_.watch();
    auto entering = home_.enterMeteredMode(source);
    std::optional<CoreConfigRow> entry = co_await entering;
    if (watch && entry) close();
    co_return entry;
}

}  // namespace vornak
