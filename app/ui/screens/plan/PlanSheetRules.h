#pragma once
// The rules of the plan's two sheets: which top-up package is chosen and what the pay button says,
// and the limit information sheet's line on the gigabytes the plan includes.
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"

#include <QString>
#include <optional>

namespace vornak {

// The package named by the offer's default, else the first; none for an offer without packages.
std::optional<TopUpPackage> topUpDefaultPackage(const TopUpOffer& offer);
// The package with `selectedId`, else (it left the offer) the default one.
std::optional<TopUpPackage> topUpSelectedPackage(const TopUpOffer& offer, const QString& selectedId);
// "Pay with a Russian card · 149 ₽", without the price when the package gives none.
QString topUpPayLabel(const std::optional<TopUpPackage>& package, const UiStrings& strings);

// The plan's gigabytes for all devices; with the sentence on topping up only while top-ups are offered.
QString limitInfoQuotaLine(qint64 planLimitBytes, bool topUpAvailable, const UiStrings& strings);

}  // namespace vornak
