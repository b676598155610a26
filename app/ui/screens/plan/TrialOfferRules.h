#pragma once
// The trial offer sheet's texts: the two sentences of its body and the timeline of its card
// (today, the reminder when the service sends one, the trial's end), and the sheet's height.
#include "backend/TrialOffer.h"
#include "i18n/UiStrings.h"

#include <QList>
#include <QString>

namespace vornak {

// What is open now, then what happens at the trial's end; joined without a blank after "。".
QString trialOfferBody(const TrialOffer& offer, const UiStrings& strings);

struct OfferLineText {
    bool done = false;
    QString head;
    QString tail;
    QString tone;  // "secondary" or "tertiary" text colour
    QString key;   // the element's name, "" for none
    bool operator==(const OfferLineText&) const = default;
};
QList<OfferLineText> trialOfferTimeline(const TrialOffer& offer, const UiStrings& strings);

// The content's height in a window `windowHeight` high with its insets; never below 0.
qreal trialOfferSheetHeight(qreal windowHeight, qreal topInset, qreal bottomInset);

}  // namespace vornak
