#pragma once
// The network check page of "/net-check", made for the controller the route hands it.
#include "entry/ui/RouteTable.h"

class QQmlEngine;

namespace vornak {

// None for any other page, or when the route's extra value is no country list controller.
// `shell`: the main shell, whose home controller's host opens the mode's explanation sheet.
QQuickItem* netCheckPage(QQmlEngine* engine, const RoutePage& page, QObject* owner, QQuickItem* shell);

}  // namespace vornak
