#pragma once
// The second text catalogue: the desktop shell (tray, start-up settings, update dialog) and the
// VPN service's errors. One implementation per locale; services without a screen reach it through
// the saved language (appLocalizationsNoContext), so it works in a process without a QML engine.
#include "common/Expected.h"
#include "i18n/Locales.h"
#include "i18n/MessageTable.h"
#include "i18n/generated/MessageTables.h"

#include <QList>
#include <QString>

namespace vornak {

// The implementations, in the catalogue's order.
enum class AppLocale { en, es, fa, ru, tr, uk, zh, zhHant };

class AppLocalizations {
public:
    explicit AppLocalizations(AppLocale locale) : locale_(locale) {}

    AppLocale locale() const { return locale_; }
    // "en", "es", "fa", "ru", "tr", "uk", "zh", "zh_Hant".
    QString localeName() const;

#include "i18n/generated/AppLocalizationsAccessors.inc"

    // en, es, fa, ru, tr, uk, zh and zh with script Hant.
    static QList<LocaleId> supportedLocales();
    static const i18n::MessageInfo& info(i18n::AppMsg msg);
    // The template of a part as this implementation shows it (zh_Hant inherits zh per message).
    QString templateOf(i18n::AppMsg msg, int part) const;
    // Whether this implementation has the message's text itself rather than inheriting it.
    bool hasOwnText(i18n::AppMsg msg) const;
    QString format(i18n::AppMsg msg, int part, std::initializer_list<i18n::Arg> args) const;

private:
    AppLocale locale_;
};

// The implementation for a toolkit locale; an error names an unsupported locale.
Expected<AppLocalizations> lookupAppLocalizations(const LocaleId& locale);

// How the toolkit loads the catalogue for the app root.
struct AppLocalizationsDelegate {
    static bool isSupported(const LocaleId& locale);
    static Expected<AppLocalizations> load(const LocaleId& locale) { return lookupAppLocalizations(locale); }
    static bool shouldReload(const AppLocalizationsDelegate&) { return false; }
};

// The catalogue of the saved language; English when the lookup fails.
AppLocalizations appLocalizationsNoContext();
QString themeOptionLabel(ThemeCode code);

}  // namespace vornak
