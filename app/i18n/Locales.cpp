#include "i18n/Locales.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LanguageChanges.h"

#include <QLocale>

namespace vornak {

namespace {

constexpr std::array<VnLangInfo, kVnLangCount> kLangs = {{
    {"ru", u"Русский", "Russian"},
    {"en", u"English", "English"},
    {"zh-Hans", u"简体中文", "Chinese, Simplified"},
    {"zh-Hant", u"繁體中文", "Chinese, Traditional"},
    {"uk", u"Українська", "Ukrainian"},
    {"tr", u"Türkçe", "Turkish"},
    {"fa", u"فارسی", "Persian"},
    {"es", u"Español", "Spanish"},
}};

// Preferred values of deprecated subtags (IANA language subtag registry).
struct Replacement {
    const char* from;
    const char* to;
};
constexpr Replacement kLanguageReplacements[] = {
    {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
};
constexpr Replacement kCountryReplacements[] = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

std::optional<LocaleId>& deviceOverride() {
    static std::optional<LocaleId> value;
    return value;
}

LanguageProvider& provider() {
    static LanguageProvider value;
    return value;
}

}  // namespace

const VnLangInfo& vnLangInfo(VnLang lang) { return kLangs[static_cast<int>(lang)]; }
QString vnLangCode(VnLang lang) { return QString::fromLatin1(vnLangInfo(lang).code); }
QString vnLangNativeName(VnLang lang) { return QString::fromUtf16(vnLangInfo(lang).nativeName); }

const std::array<VnLang, kVnLangCount>& supportedUiLocales() {
    static const std::array<VnLang, kVnLangCount> all = {VnLang::ru, VnLang::en, VnLang::zhHans, VnLang::zhHant,
                                                         VnLang::uk, VnLang::tr, VnLang::fa,     VnLang::es};
    return all;
}

bool isRightToLeft(VnLang lang) { return lang == VnLang::fa; }
bool usesDecimalComma(VnLang lang) {
    return lang == VnLang::ru || lang == VnLang::uk || lang == VnLang::es || lang == VnLang::tr;
}

QString languageCodeText(LanguageCode code) { return toText(code); }

LanguageCode parseLanguageCode(const std::optional<QString>& stored) {
    return stored ? languageCodeFromText(*stored) : LanguageCode::ru;
}

LanguageCode languageForUiLocale(VnLang lang) {
    switch (lang) {
    case VnLang::ru: return LanguageCode::ru;
    case VnLang::en: return LanguageCode::en;
    case VnLang::zhHans: return LanguageCode::zh;
    case VnLang::zhHant: return LanguageCode::zhHant;
    case VnLang::uk: return LanguageCode::uk;
    case VnLang::tr: return LanguageCode::tr;
    case VnLang::fa: return LanguageCode::fa;
    case VnLang::es: return LanguageCode::es;
    }
    return LanguageCode::ru;
}

QString LocaleId::toString() const {
    QString out = language;
    if (!script.isEmpty()) out += QLatin1Char('-') + script;
    if (!country.isEmpty()) out += QLatin1Char('-') + country;
    return out;
}

QString canonicalLanguage(QStringView language) {
    const QString lower = language.toString().toLower();
    for (const auto& r : kLanguageReplacements)
        if (lower == QLatin1String(r.from)) return QString::fromLatin1(r.to);
    return lower;
}

QString canonicalCountry(QStringView country) {
    const QString upper = country.toString().toUpper();
    for (const auto& r : kCountryReplacements)
        if (upper == QLatin1String(r.from)) return QString::fromLatin1(r.to);
    return upper;
}

std::optional<VnLang> localeFromSystem(const LocaleId& locale) {
    const QString lang = canonicalLanguage(locale.language);
    static constexpr std::pair<const char*, VnLang> direct[] = {
        {"ru", VnLang::ru}, {"en", VnLang::en}, {"uk", VnLang::uk}, {"tr", VnLang::tr}, {"fa", VnLang::fa}, {"es", VnLang::es}};
    for (const auto& [code, member] : direct)
        if (lang == QLatin1String(code)) return member;
    if (lang == QLatin1String("zh")) {
        const QString script = locale.script.toLower();
        if (script == QLatin1String("hant")) return VnLang::zhHant;
        if (script == QLatin1String("hans")) return VnLang::zhHans;
        const QString country = canonicalCountry(locale.country);
        if (country == QLatin1String("TW") || country == QLatin1String("HK") || country == QLatin1String("MO"))
            return VnLang::zhHant;
        return VnLang::zhHans;
    }
    return std::nullopt;
}

std::optional<VnLang> supportedUiLocaleOf(const LocaleId& locale) {
    const auto lang = localeFromSystem(locale);
    if (!lang) return std::nullopt;
    for (VnLang l : supportedUiLocales())
        if (l == *lang) return lang;
    return std::nullopt;
}

VnLang deviceUiLocaleOrEnglish(const LocaleId& locale) { return supportedUiLocaleOf(locale).value_or(VnLang::en); }

VnLang uiLocaleForLanguage(LanguageCode code) {
    switch (code) {
    case LanguageCode::system: return deviceUiLocaleOrEnglish(deviceLocale());
    case LanguageCode::en: return VnLang::en;
    case LanguageCode::ru: return VnLang::ru;
    case LanguageCode::fa: return VnLang::fa;
    case LanguageCode::zh: return VnLang::zhHans;
    case LanguageCode::zhHant: return VnLang::zhHant;
    case LanguageCode::uk: return VnLang::uk;
    case LanguageCode::tr: return VnLang::tr;
    case LanguageCode::es: return VnLang::es;
    }
    return VnLang::ru;
}

LocaleId localeForLanguage(LanguageCode code) {
    if (code == LanguageCode::system) code = languageForUiLocale(uiLocaleForLanguage(LanguageCode::system));
    if (code == LanguageCode::zh) return {QStringLiteral("zh"), QStringLiteral("Hans"), {}};
    if (code == LanguageCode::zhHant) return {QStringLiteral("zh"), QStringLiteral("Hant"), {}};
    return {languageCodeText(code), {}, {}};
}

std::optional<LocaleId> exactLocaleMatch(const LocaleId& requested, const QList<LocaleId>& supported) {
    const QString lang = canonicalLanguage(requested.language);
    const QString country = canonicalCountry(requested.country);
    for (const auto& s : supported) {
        if (canonicalLanguage(s.language) == lang && s.script == requested.script && canonicalCountry(s.country) == country)
            return s;
    }
    return std::nullopt;
}

LocaleId resolveLocale(const std::optional<LocaleId>& requested, const QList<LocaleId>& supported) {
    if (supported.isEmpty()) return requested.value_or(LocaleId{QStringLiteral("en"), {}, {}});
    if (!requested) return supported.first();
    if (auto exact = exactLocaleMatch(*requested, supported)) return *exact;
    const QString lang = canonicalLanguage(requested->language);
    if (lang == QLatin1String("zh")) {
        if (requested->script == QLatin1String("Hant")) return {QStringLiteral("zh"), QStringLiteral("Hant"), {}};
        const QString country = canonicalCountry(requested->country);
        if (country == QLatin1String("TW") || country == QLatin1String("HK") || country == QLatin1String("MO"))
            return {QStringLiteral("zh"), QStringLiteral("Hant"), {}};
        return {QStringLiteral("zh"), QStringLiteral("Hans"), {}};
    }
    for (const auto& s : supported)
        if (canonicalLanguage(s.language) == lang && s.script == requested->script) return s;
    for (const auto& s : supported)
        if (canonicalLanguage(s.language) == lang) return s;
    return supported.first();
}

QList<LocaleId> appSupportedLocales() {
    QList<LocaleId> out;
    for (const auto& l : AppLocalizations::supportedLocales()) {
        if (l.language == QLatin1String("zh") && l.script.isEmpty())
            out << LocaleId{QStringLiteral("zh"), QStringLiteral("Hans"), {}};
        else
            out << l;
    }
    return out;
}

QString languageOptionLabel(LanguageCode code) {
    if (code == LanguageCode::system) return appLocalizationsNoContext().languageOptionSystem();
    return vnLangNativeName(uiLocaleForLanguage(code));
}

LocaleId deviceLocale() {
    if (deviceOverride()) return *deviceOverride();
    const QLocale sys = QLocale::system();
    LocaleId id;
    id.language = QLocale::languageToCode(sys.language());
    if (sys.script() != QLocale::AnyScript) id.script = QLocale::scriptToCode(sys.script());
    if (sys.territory() != QLocale::AnyTerritory) id.country = QLocale::territoryToCode(sys.territory());
    return id;
}

void setDeviceLocaleForTesting(std::optional<LocaleId> locale) {
    deviceOverride() = std::move(locale);
    notifyLanguageChanged();
}

void setLanguageProvider(LanguageProvider p) {
    provider() = std::move(p);
    notifyLanguageChanged();
}

std::optional<LanguageCode> savedLanguage() {
    if (provider()) return provider()();
    return std::nullopt;
}

VnLang currentUiLocale() {
    if (auto lang = savedLanguage()) return uiLocaleForLanguage(*lang);
    return supportedUiLocaleOf(deviceLocale()).value_or(VnLang::en);
}

LanguageCode effectiveLanguage() { return savedLanguage().value_or(LanguageCode::system); }

}  // namespace vornak

namespace vornak {

QString themeCodeText(ThemeCode code) { return toText(code); }

ThemeCode parseThemeCode(const std::optional<QString>& stored) {
    return stored ? themeCodeFromText(*stored) : ThemeCode::system;
}

}  // namespace vornak
