#pragma once
// The services the country lists and their sheets work with: the sources of their snapshots, the
// facts beside them, the connection the details sheet reads, and the ways out (the paywall, the
// top-up, the mode's explanation, closing the sheets). The screens take the installed provider's,
// else the process-wide ones; tests and the screenshot tool hand them their own.
#include "ui/screens/countries/CountryDetailsModel.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "ui/screens/countries/ServerListBuilder.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QQuickItem;

namespace vornak {

class Preferences;
class RoutingShareClipboard;

struct CountryScreenServices {
    ServerListBuilder::Sources sources;
    std::function<CountryListFacts()> facts;
    std::function<std::shared_ptr<void>(std::function<void()>)> watchFacts;
    std::function<DetailsConnection()> connection;
    std::function<std::shared_ptr<void>(std::function<void()>)> watchConnection;
    // The connection clock's start, else the stored start of the running tunnel when one is stored.
    std::function<std::optional<qint64>()> connectionStart;
    std::function<std::optional<QString>()> appVersion;
    std::function<QString()> linkKindName;
    std::function<void()> openPaywall;
    std::function<void()> openTopUp;
    std::function<void()> openMeteredInfo;
    // Closes every app sheet around the item (null: the root's).
    std::function<void(QQuickItem* context)> closeAllSheets;
    std::function<void()> resetMarks;
    // None: the system clipboard and the process's preferences.
    RoutingShareClipboard* clipboard = nullptr;
    Preferences* prefs = nullptr;
    std::function<void(std::exception_ptr)> reportError;

    static CountryScreenServices current();
    static std::function<CountryScreenServices()>& provider();
    static CountryScreenServices processWide();
};

// The start of the running connection: the connection clock's, else the stored start time, but
// only when that preference is present (its reader makes up "now" for an absent value).
std::optional<qint64> runningConnectionStartMs(std::optional<qint64> clockStartMicros, Preferences& prefs);

}  // namespace vornak
