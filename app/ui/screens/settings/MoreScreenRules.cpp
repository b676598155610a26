/*
 * Pure helpers that turn already loaded values into display text and sheet rows; apart from the
 * tap count, they keep nothing between calls.
 */
#include "ui/screens/settings/MoreScreenRules.h"

#include "i18n/AppLocalizations.h"
#include "i18n/CountryNames.h"

namespace vornak {

// A blank version gives an empty text even when a build number is there.
QString moreVersionText(const std::optional<PackageInfo>& package) {
    if (!package || package->version.trimmed().isEmpty()) return {};
    const QString build = package->buildNumber.trimmed();
    return build.isEmpty() ? package->version.trimmed()
                           : package->version.trimmed() + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString residenceValueText(const QString& code, VnLang lang, const UiStrings& s) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return {};
    // Tested before the name lookup, in either letter case, so "zz" also gets the wording.
    if (trimmed.compare(QLatin1String("ZZ"), Qt::CaseInsensitive) == 0) return s.anotherCountry();
    return localizedCountryName(trimmed, lang);
}

QList<ThemeSheetRow> themeSheetRows(ThemeCode saved) {
    QList<ThemeSheetRow> rows;
    for (ThemeCode code : {ThemeCode::system, ThemeCode::light, ThemeCode::dark})
        rows.append({code, themeOptionLabel(code), code == saved});
    return rows;
}

bool VersionTapCounter::tap() {
    // Six calls answer false; the seventh resets the count, so the next true is the fourteenth.
    if (++taps_ < kTapsToToggle) return false;
    taps_ = 0;
    return true;
}

}  // namespace vornak
