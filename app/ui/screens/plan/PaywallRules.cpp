/*
 * Turns offers, session data and a plan status into the paywall's option rows, texts and pixel
 * sizes. The functions keep no state and get the strings passed in, so the caller decides when to
 * recompute and in which language. The option list is built first and then handed to the default
 * choice, while the headline gap takes the photo height as its input.
 */
#include "ui/screens/plan/PaywallRules.h"

#include "common/SizeDateText.h"
#include "servers/LockedServers.h"

#include <QSet>
#include <algorithm>

namespace vornak {

QList<PaywallOption> paywallOptions(const QList<PlanOffer>& offers, const UiStrings& strings) {
    QList<PaywallOption> options;
    for (const PlanOffer& offer : offers) {
        PaywallOption o;
        o.code = offer.code;
        if (offer.code == QLatin1String("year"))
            o.label = strings.billingYear();
        else if (offer.code == QLatin1String("month"))
            o.label = strings.billingMonth();
        else
            o.label = offer.title.isEmpty() ? offer.code : offer.title;
        // The monthly price leads when there is one, and the full price becomes secondary only if
        // it says something else. With "$3" per month and "$36" in full the row shows "$3" and
        // then "$36"; without a monthly text it shows "$36" alone.
        o.price = offer.perMonthText.isEmpty() ? offer.priceText : offer.perMonthText;
        if (!offer.perMonthText.isEmpty() && !offer.priceText.isEmpty() && offer.perMonthText != offer.priceText)
            o.secondaryPrice = offer.priceText;
        o.url = offer.url;
        options << o;
    }
    return options;
}

std::optional<PaywallOption> paywallDefaultOption(const QList<PaywallOption>& options,
                                                  const std::optional<QString>& chosen) {
    // The order of this list is the priority; a candidate that matches no option falls through to
    // the next.
    for (const std::optional<QString>& candidate : {chosen, std::optional<QString>(QStringLiteral("year"))}) {
        if (!candidate) continue;
        for (const PaywallOption& o : options)
            if (o.code == *candidate) return o;
    }
    if (options.isEmpty()) return std::nullopt;
    return options.first();
}

qreal paywallPhotoHeight(qreal windowHeight, qreal topInset, qreal bottomInset) {
    // The cap at 300 keeps the lower bound from passing the upper one, which std::clamp does not
    // allow. With insets of 40 and 20, low is 199: a window of 740 gives 220, while one of 600
    // gives 80 and is raised to 199.
    const qreal low = std::min<qreal>(topInset + 159, 300);
    return std::clamp<qreal>(windowHeight - bottomInset - 500, low, 300);
}

qreal paywallHeadlineGap(qreal photoHeight, qreal topInset) {
    // A photo of 220 with a top inset of 40 leaves 220 - 100 - 87 = 33. At the uncapped lower
    // bound, topInset + 159, the difference is exactly 12, the minimum used here.
    return std::max<qreal>(12, photoHeight - 100 - (44 + topInset + 3));
}

QString paywallCountriesLine(const std::optional<SessionData>& session, const UiStrings& strings) {
    QSet<QString> codes;
    if (session)
        for (const SessionServer& server : session->servers) {
            // Normalised so that " de" and "DE" count as one country.
            const QString code = server.countryCode.trimmed().toUpper();
            if (!code.isEmpty() && !isLimitServer(server)) codes.insert(code);
        }
    if (codes.size() < 2) return strings.everyCountry();
    return strings.allCountriesCount(static_cast<int>(codes.size()));
}

QString paywallDevicesLine(std::optional<int> proDeviceLimit, const UiStrings& strings) {
    if (!proDeviceLimit) return strings.planFeatureSeveralDevices();
    return strings.planFeatureUpToDevices(*proDeviceLimit);
}

std::optional<QString> paywallActiveChip(const PlanStatus& plan, const UiStrings& strings) {
    // The chip's text names the end date, so a paid plan without one gets no chip.
    if (plan.kind != PlanKind::paid || !plan.expiresAt) return std::nullopt;
    return strings.planProActiveUntil(formatDayMonthYear(*plan.expiresAt));
}

}  // namespace vornak
