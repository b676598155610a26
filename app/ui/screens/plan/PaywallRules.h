#pragma once
// The paywall's rules: the plan options the backend's offers make and the one chosen, the photo
// band's height and the gap that lets the headline overlap it, the included-feature lines and the
// chip of a paid plan that is already active.
#include "backend/PlanCatalog.h"
#include "backend/PlanStatus.h"
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"

#include <QList>
#include <QString>
#include <optional>

namespace vornak {

struct PaywallOption {
    QString code;
    QString label;
    QString price;
    std::optional<QString> secondaryPrice;
    std::optional<QString> url;
    bool operator==(const PaywallOption&) const = default;
};

QList<PaywallOption> paywallOptions(const QList<PlanOffer>& offers, const UiStrings& strings);
// The current option: the chosen code, else "year", else the first; none without options.
std::optional<PaywallOption> paywallDefaultOption(const QList<PaywallOption>& options,
                                                  const std::optional<QString>& chosen);

// The photo band: clamp(window − bottom − 500, min(top + 159, 300), 300).
qreal paywallPhotoHeight(qreal windowHeight, qreal topInset, qreal bottomInset);
// The space above the headline over the photo, so that it overlaps the photo's lower part.
qreal paywallHeadlineGap(qreal photoHeight, qreal topInset);

// The countries line: counted from the distinct countries of the non-metered servers (locked ones
// count), "all countries" below two.
QString paywallCountriesLine(const std::optional<SessionData>& session, const UiStrings& strings);
QString paywallDevicesLine(std::optional<int> proDeviceLimit, const UiStrings& strings);
// "PRO active until …" for a paid plan with a known end; none otherwise.
std::optional<QString> paywallActiveChip(const PlanStatus& plan, const UiStrings& strings);

}  // namespace vornak
