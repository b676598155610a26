#pragma once
// The more tab's decisions that need no window: the version text, the residence row's value, the
// theme sheet's rows and the hidden switch on the version footer.
#include "backend/DeviceInfo.h"
#include "i18n/Locales.h"
#include "i18n/UiStrings.h"
#include "storage/PreferenceValues.h"

#include <QList>
#include <QString>
#include <optional>

namespace vornak {

// The version followed by the build number in brackets ("26.11.10 (144)"), the version alone
// without a build number, empty when the package says nothing.
QString moreVersionText(const std::optional<PackageInfo>& package);

// The residence row's value: none for no country, the words for another country for "ZZ", else the
// country's name in `lang`.
QString residenceValueText(const QString& code, VnLang lang, const UiStrings& s);

struct ThemeSheetRow {
    ThemeCode code;
    QString title;
    bool ticked = false;
};
// System, light and dark, the saved one ticked.
QList<ThemeSheetRow> themeSheetRows(ThemeCode saved);

// The version footer's taps: every seventh one, however far apart, flips the diagnostics switch.
class VersionTapCounter {
public:
    static constexpr int kTapsToToggle = 7;
    // True when this tap is the one that flips it (the count starts again).
    bool tap();

private:
    int taps_ = 0;
};

}  // namespace vornak
