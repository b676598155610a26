#pragma once
// Opens the repair sheet over the home page for a repair the person just started, with the panel
// as its content, and keeps the controller's sheet height and toast lift while it is open.
#include "ui/screens/home/RepairViewRules.h"

#include <QQuickItem>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeController;

struct RepairSheetLinks {
    std::function<void()> openSupport;
    std::function<void()> openPlans;
    std::function<FreeUpsellInput()> upsellInput;
    std::function<QString()> planNote;
};

// Nothing opens without a running repair (none started, or one that already ended).
QCoro::Task<> openRepairSheet(QQuickItem* context, HomeController& controller, RepairSheetLinks links);

}  // namespace vornak
