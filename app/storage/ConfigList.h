#pragma once
// The grouped live list of outbound entries that the home and countries screens show: for each
// subscription group its header, then (when the group is expanded) its entries.
#include "storage/DbRecords.h"

#include <QList>
#include <variant>

namespace vornak {

class Preferences;

struct ConfigListHeader {
    SubscriptionRow subscription;
    bool operator==(const ConfigListHeader&) const = default;
};

struct ConfigListItem {
    CoreConfigRow row;
    bool operator==(const ConfigListItem&) const = default;
};

using ConfigListElement = std::variant<ConfigListHeader, ConfigListItem>;
using ConfigList = QList<ConfigListElement>;

struct ConfigGroup {
    qint64 subId = 0;
    ConfigListHeader header;
    QList<ConfigListItem> items;
    qint64 count = 0;
};

// The group of entries without a subscription row: id 0, "Local", stamped now, expanded as the
// preference localSubscriptionExpanded says. `prefs` none: the process-wide preferences.
SubscriptionRow localSubscriptionGroup(Preferences* prefs = nullptr);

}  // namespace vornak
