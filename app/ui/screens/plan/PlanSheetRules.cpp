#include "ui/screens/plan/PlanSheetRules.h"

#include "i18n/GigabyteText.h"

namespace vornak {

std::optional<TopUpPackage> topUpDefaultPackage(const TopUpOffer& offer) {
    for (const TopUpPackage& p : offer.packages)
        if (p.id == offer.defaultId) return p;
    if (offer.packages.isEmpty()) return std::nullopt;
    return offer.packages.first();
}

std::optional<TopUpPackage> topUpSelectedPackage(const TopUpOffer& offer, const QString& selectedId) {
    for (const TopUpPackage& p : offer.packages)
        if (p.id == selectedId) return p;
    return topUpDefaultPackage(offer);
}

QString topUpPayLabel(const std::optional<TopUpPackage>& package, const UiStrings& strings) {
    return strings.payWithRussianCard(package ? package->priceText : QString());
}

QString limitInfoQuotaLine(qint64 planLimitBytes, bool topUpAvailable, const UiStrings& strings) {
    const QString gigabytes = formatGigabytes(planLimitBytes, strings.locale());
    return topUpAvailable ? strings.planQuotaExplainWithTopUp(gigabytes) : strings.planQuotaExplain(gigabytes);
}

}  // namespace vornak
