#include "i18n/AppLocalizations.h"

#include "i18n/TextDirection.h"

namespace vornak {

using i18n::AppMsg;

namespace {

// The table column (VnLang order) of each implementation.
constexpr int kColumn[] = {
    static_cast<int>(VnLang::en), static_cast<int>(VnLang::es), static_cast<int>(VnLang::fa),
    static_cast<int>(VnLang::ru), static_cast<int>(VnLang::tr), static_cast<int>(VnLang::uk),
    static_cast<int>(VnLang::zhHans), static_cast<int>(VnLang::zhHant),
};
constexpr const char* kNames[] = {"en", "es", "fa", "ru", "tr", "uk", "zh", "zh_Hant"};

}  // namespace

QString AppLocalizations::localeName() const { return QString::fromLatin1(kNames[static_cast<int>(locale_)]); }

QList<LocaleId> AppLocalizations::supportedLocales() {
    QList<LocaleId> out;
    for (const char* l : {"en", "es", "fa", "ru", "tr", "uk", "zh"}) out << LocaleId{QString::fromLatin1(l), {}, {}};
    out << LocaleId{QStringLiteral("zh"), QStringLiteral("Hant"), {}};
    return out;
}

const i18n::MessageInfo& AppLocalizations::info(AppMsg msg) { return i18n::kAppMessages[static_cast<int>(msg)]; }

bool AppLocalizations::hasOwnText(AppMsg msg) const {
    return i18n::partText(info(msg), 0, kColumn[static_cast<int>(locale_)]) != nullptr;
}

QString AppLocalizations::templateOf(AppMsg msg, int part) const {
    const auto& m = info(msg);
    const char16_t* t = i18n::partText(m, part, kColumn[static_cast<int>(locale_)]);
    if (!t && locale_ == AppLocale::zhHant) t = i18n::partText(m, part, static_cast<int>(VnLang::zhHans));
    if (!t) t = i18n::partText(m, part, static_cast<int>(VnLang::en));
    return t ? QString::fromUtf16(t) : QString();
}

QString AppLocalizations::format(AppMsg msg, int part, std::initializer_list<i18n::Arg> args) const {
    const auto flow = i18n::textFlowFor(locale_ == AppLocale::fa);
    return i18n::fillTemplate(templateOf(msg, part), info(msg), kColumn[static_cast<int>(locale_)], args, flow);
}

Expected<AppLocalizations> lookupAppLocalizations(const LocaleId& locale) {
    const QString lang = canonicalLanguage(locale.language);
    if (lang == QLatin1String("zh") && locale.script == QLatin1String("Hant")) return AppLocalizations(AppLocale::zhHant);
    static constexpr std::pair<const char*, AppLocale> byLanguage[] = {
        {"en", AppLocale::en}, {"es", AppLocale::es}, {"fa", AppLocale::fa}, {"ru", AppLocale::ru},
        {"tr", AppLocale::tr}, {"uk", AppLocale::uk}, {"zh", AppLocale::zh}};
    for (const auto& [code, member] : byLanguage)
        if (lang == QLatin1String(code)) return AppLocalizations(member);
    return failure(QStringLiteral("AppLocalizations: no texts for the locale \"%1\"").arg(locale.toString()));
}

bool AppLocalizationsDelegate::isSupported(const LocaleId& locale) {
    const QString lang = canonicalLanguage(locale.language);
    for (const char* l : {"en", "es", "fa", "ru", "tr", "uk", "zh"})
        if (lang == QLatin1String(l)) return true;
    return false;
}

AppLocalizations appLocalizationsNoContext() {
    auto found = lookupAppLocalizations(localeForLanguage(effectiveLanguage()));
    return found ? found.value() : AppLocalizations(AppLocale::en);
}

QString themeOptionLabel(ThemeCode code) {
    const AppLocalizations texts = appLocalizationsNoContext();
    switch (code) {
    case ThemeCode::light: return texts.themeOptionLight();
    case ThemeCode::dark: return texts.themeOptionDark();
    case ThemeCode::system: break;
    }
    return texts.themeOptionSystem();
}

}  // namespace vornak
