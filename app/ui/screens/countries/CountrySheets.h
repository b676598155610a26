#pragma once
// The sheets of the country lists and their openers: the home's country sheet, a country's details
// and, one level deeper, its server list; and the Limit offer's content. Every opener keeps the
// controller's sheet height and puts it back when its sheet closes, also when showing it fails.
#include "connect/CountryListController.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "ui/screens/countries/CountryScreenServices.h"
#include "ui/shell/MeteredModeSheets.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QQuickItem;

namespace vornak {

// Creates the Vornak.Screens type `type` with its initial properties; the error text is thrown.
QQuickItem* makeCountriesItem(QQmlEngine* engine, const QString& type, const QVariantMap& properties);

// The links of a country list as a screen opens it; `picked` runs after a pick.
CountryPickerModel::Links countryListLinks(const CountryScreenServices& services, QQuickItem* context,
                                           CountryListController& controller, std::function<void()> picked,
                                           bool withDetails);

// The details of the country with `key`, or of the connection's country without one.
QCoro::Task<> showCountryServersSheet(QQuickItem* context, CountryListController& controller,
                                      std::optional<QString> key);
QCoro::Task<> showCountryServerListSheet(QQuickItem* context, CountryListController& controller, QString key);
// The home's country sheet of the given height, held as the controller's sheet height while open.
QCoro::Task<> showCountryPickerSheet(QQuickItem* context, CountryListController& controller, double height);

// The Limit offer's content, for the shell's sheet.
LimitOfferContent limitOfferSheetContent();

}  // namespace vornak
