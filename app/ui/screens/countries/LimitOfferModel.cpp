/*
 * Backs the Limit offer's sheet: the quota is read afresh on every property read, a watch tells
 * QML when to read again, and one answer is passed on.
 */
#include "ui/screens/countries/LimitOfferModel.h"

#include "i18n/GigabyteText.h"
#include "i18n/UiStrings.h"
#include "ui/screens/home/MeteredQuotaRules.h"
#include "ui/screens/home/NoticeRulesObject.h"

namespace vornak {

QString limitOfferText(const TrafficQuotaState& quota, const UiStrings& s) {
    const QuotaFigures f = quotaFigures(quota);
    const QString gigabytes = formatGigabytes(f.limit, s.locale());
    if (f.periodEnd) return s.mobileModeOfferWithQuotaUntil(gigabytes, s.monthDay(*f.periodEnd));
    return s.mobileModeOfferWithQuota(gigabytes);
}

LimitOfferModel::LimitOfferModel(Links links, QObject* parent) : QObject(parent), links_(std::move(links)) {
    if (links_.watchQuota) {
        // The callback holds a weak pointer, so a notice that arrives after the model is destroyed
        // does not touch `this`.
        std::weak_ptr<bool> alive = alive_;
        watch_ = links_.watchQuota([this, alive] {
            if (!alive.expired()) emit quotaChanged();
        });
    }
}

QVariantMap LimitOfferModel::quota() const { return quotaStateToVariant(current()); }

QString LimitOfferModel::text() const { return limitOfferText(current(), *currentStrings()); }

bool LimitOfferModel::exhausted() const { return current().isExhausted(); }

void LimitOfferModel::answer(const QString& name) {
    if (answered_ || !links_.answer) return;
    // Any name other than the two tested below counts as notNow.
    LimitOfferAnswer a = LimitOfferAnswer::notNow;
    if (name == QLatin1String("enable"))
        a = LimitOfferAnswer::enable;
    else if (name == QLatin1String("topUp"))
        a = LimitOfferAnswer::topUp;
    // Set before the call, since the callback closes the sheet and could come back here or take
    // the model with it.
    answered_ = true;
    links_.answer(a);
}

}  // namespace vornak
