#pragma once
// Values that some texts show as they are: the address of the public search site the network
// check asks the user to open, the example site name of the rule hints, and the service's own
// website. They are settings, not translations.
#include <QString>

namespace vornak {

struct TextSettings {
    QString checkSite = QStringLiteral("google.com");
    QString exampleDomain = QStringLiteral("example.com");
    QString siteAddress = QStringLiteral("vornak.app");
};

const TextSettings& textSettings();
void setTextSettings(const TextSettings& settings);

}  // namespace vornak
