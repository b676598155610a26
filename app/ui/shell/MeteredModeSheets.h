#pragma once
// The two sheets of the mobile network mode show content that screens own: the Limit offer (the
// countries screen) and "Что это?" (the plan screens). Each screen registers its builder here; the
// shell opens the sheets with whatever is registered, and without a builder shows nothing.
#include "connect/LimitOffer.h"

#include <functional>

class QQuickItem;

namespace vornak {

// Makes the Limit offer's content inside `sheetContext`; `answer` closes the sheet with the choice.
using LimitOfferContent =
    std::function<QQuickItem*(QQuickItem* sheetContext, std::function<void(LimitOfferAnswer)> answer)>;

struct MeteredInfoActions {
    // Closes the sheet without an answer.
    std::function<void()> close;
    // Switches the mode on; empty when the sheet was opened without a controller to do it.
    std::function<void()> switchOn;
    // The sheet offers to switch the mode on (else it only explains it).
    bool offerEnable = true;
};
using MeteredInfoContent = std::function<QQuickItem*(QQuickItem* sheetContext, MeteredInfoActions actions)>;

// An empty builder unregisters.
void registerLimitOfferContent(LimitOfferContent content);
void registerMeteredInfoContent(MeteredInfoContent content);
const LimitOfferContent& limitOfferContent();
const MeteredInfoContent& meteredInfoContent();

}  // namespace vornak
