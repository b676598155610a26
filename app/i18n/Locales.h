#pragma once
// The interface locales, the saved language choice and the rules that turn the saved choice or the
// device's locale into the locale of the text catalogues and of the UI toolkit.
#include "storage/PreferenceValues.h"
#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <optional>

namespace vornak {

// The interface locales. The order is the order of the language list on screen and the index of
// every per-locale table.
enum class VnLang { ru, en, zhHans, zhHant, uk, tr, fa, es };
inline constexpr int kVnLangCount = 8;

struct VnLangInfo {
    const char* code;  // leaves the process (request header, keys of localized title maps)
    const char16_t* nativeName;
    const char* englishName;
};
const VnLangInfo& vnLangInfo(VnLang lang);
QString vnLangCode(VnLang lang);
QString vnLangNativeName(VnLang lang);
const std::array<VnLang, kVnLangCount>& supportedUiLocales();
// Laid out right to left.
bool isRightToLeft(VnLang lang);
// Numbers with a fractional part use a decimal comma.
bool usesDecimalComma(VnLang lang);

// The saved language choice (`LanguageCode`, stored as the text of the preference "languageCode").
QString languageCodeText(LanguageCode code);
// The stored text to a choice: absent or matching no member gives `ru`.
LanguageCode parseLanguageCode(const std::optional<QString>& stored);
LanguageCode languageForUiLocale(VnLang lang);

// The toolkit's locale value: language, optional script, optional country (empty when absent).
struct LocaleId {
    QString language;
    QString script;
    QString country;
    bool operator==(const LocaleId&) const = default;
    QString toString() const;  // "zh-Hant-TW"
};
// Deprecated language and country subtags replaced by their preferred values.
QString canonicalLanguage(QStringView language);
QString canonicalCountry(QStringView country);

std::optional<VnLang> localeFromSystem(const LocaleId& locale);
std::optional<VnLang> supportedUiLocaleOf(const LocaleId& locale);
VnLang deviceUiLocaleOrEnglish(const LocaleId& locale);
VnLang uiLocaleForLanguage(LanguageCode code);
LocaleId localeForLanguage(LanguageCode code);
std::optional<LocaleId> exactLocaleMatch(const LocaleId& requested, const QList<LocaleId>& supported);
LocaleId resolveLocale(const std::optional<LocaleId>& requested, const QList<LocaleId>& supported);
// The toolkit's supported list: the generated catalogue's locales with the bare "zh" as zh-Hans.
QList<LocaleId> appSupportedLocales();
QString languageOptionLabel(LanguageCode code);

// The device's primary locale (from the platform unless a test put one in place).
LocaleId deviceLocale();
void setDeviceLocaleForTesting(std::optional<LocaleId> locale);

// The one source of the interface language: the saved choice as the app state holds it. The app
// state store registers itself as the provider (and tells LanguageChanges when the choice
// changes); until then there is no saved choice and the catalogues follow the device.
using LanguageProvider = std::function<std::optional<LanguageCode>()>;
void setLanguageProvider(LanguageProvider provider);
std::optional<LanguageCode> savedLanguage();
// The locale of the UiStrings catalogue now: the saved choice, else the supported device locale,
// else English.
VnLang currentUiLocale();
// The saved choice, or `system` while there is none.
LanguageCode effectiveLanguage();

}  // namespace vornak

namespace vornak {

// The saved theme choice (`ThemeCode`, stored as the text of the preference "themeCode").
QString themeCodeText(ThemeCode code);
// Absent or matching no member gives `system`.
ThemeCode parseThemeCode(const std::optional<QString>& stored);

}  // namespace vornak
