#pragma once
// The plan screens joined to the window: the plan tab and the paywall as route pages, the paywall
// opener that every screen shares, the contents of the top-up and mobile network limit sheets, and
// the trial offer sheet of the home controller.
#include "backend/TrialOffer.h"
#include "entry/ui/RouteTable.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class QQmlEngine;

namespace vornak {

class HomeController;

// Once, with the root application object.
void installPlanScreens();

// `PlanScreen` for the plan tab's root and `PaywallScreen` for "/subscription"; none for any other page.
QQuickItem* planPage(QQmlEngine* engine, const RoutePage& page, QObject* owner);

// The trial offer over `context`; true when the person chose to keep everything.
QCoro::Task<bool> showTrialOfferSheetOver(QQuickItem* context, TrialOffer offer);

// The home controller the element tree holds above `item` (a child of the shell), or none.
HomeController* homeControllerAbove(QQuickItem* item);

}  // namespace vornak
