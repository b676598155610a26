#pragma once
// Where the top-up orders meet the window: the sheet on the root navigator (counted as an open
// top-up page while it shows), the browser opener and the offer's availability. The sheet's
// content belongs to the plan screens, which register it here; without it there is no sheet to
// show and an offer only opens the plan tab.
#include "connect/TopUpController.h"
#include "ui/shell/Overlays.h"

#include <QPointer>
#include <functional>

namespace vornak {

class Navigator;

// Makes the content of one showing of the sheet (the request carries the packages and the buy
// action, which closes the sheet when it answers true).
using TopUpSheetContent = std::function<ContentBuilder(TopUpSheetRequest request)>;
void setTopUpSheetContent(TopUpSheetContent content);
const TopUpSheetContent& topUpSheetContent();

// The session offers top-up packages and the metered tab is shown.
bool meteredTopUpOffered();

// Gives the top-up orders the window's parts, with the sheet over `root`.
void installTopUpSheetHost(QPointer<Navigator> root);

}  // namespace vornak
