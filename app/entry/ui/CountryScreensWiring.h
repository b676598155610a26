#pragma once
// The country lists in the app: their services (the paywall, the top-up and the mode's explanation
// through the shell), the countries tab's page, the home page's side panel, country sheet and
// details, the Limit offer's content and the check of all countries' items.
#include "servers/CheckAllSummary.h"
#include "ui/screens/countries/CountryItems.h"

#include <QList>

class QObject;
class QQmlEngine;
class QQuickItem;

namespace vornak {

class HomeController;
struct RoutePage;

// The items the check of all countries sums up: the countries of the list, no automatic item.
QList<CheckAllCountryItem> checkAllItemsOf(const QList<CountryItem>& items);

void installCountryScreens();

// The countries tab's page (its tab root), or null for any other page.
QQuickItem* countriesTabPage(QQmlEngine* engine, const RoutePage& page, QObject* owner, QQuickItem* shell);

// The home page's side panel, its place tap (the country sheet in the phone layout, the panel's
// reveal in the wide ones) and its details button; lives as long as the page.
void bindHomeCountryLists(QQuickItem* home, HomeController* controller);

}  // namespace vornak
