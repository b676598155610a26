#include "ui/screens/onboarding/LanguageSheetRules.h"

#include "connect/AppStateStore.h"
#include "i18n/UiStrings.h"
#include "storage/Preferences.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/screens/onboarding/FirstRunPages.h"

#include <QQmlEngine>

namespace vornak {
namespace {

AppStateStore& stateOf(const FirstRunEnv& env) { return env.state ? *env.state : AppStateStore::instance(); }
Preferences& prefsOf(const FirstRunEnv& env) { return env.prefs ? *env.prefs : Preferences::instance(); }

LanguageSheetView currentView(bool showSystemOption) {
    return languageSheetView(stateOf(FirstRunPageModels::instance().currentEnv()).state().languageCode,
                             showSystemOption);
}

void store(LanguageCode code) {
    const FirstRunEnv env = FirstRunPageModels::instance().currentEnv();
    Preferences& prefs = prefsOf(env);
    applyLanguageCode(code, prefs, stateOf(env));
    (void)prefs.write(prefkeys::languageChosen, true);
}

}  // namespace

LanguageSheetView languageSheetView(LanguageCode saved, bool showSystemOption) {
    LanguageSheetView view;
    std::optional<VnLang> highlighted;
    if (saved != LanguageCode::system) highlighted = uiLocaleForLanguage(saved);
    view.rows = languageRows(highlighted);
    // In a sheet the focus starts on the highlighted row, not on the first-run screen's Russian one.
    for (LanguageRow& row : view.rows) row.autofocus = row.selected;
    view.systemRow = showSystemOption;
    view.systemSelected = showSystemOption && saved == LanguageCode::system;
    return view;
}

LanguageSheetRules* LanguageSheetRules::create(QQmlEngine*, QJSEngine*) {
    auto* rules = new LanguageSheetRules;
    QQmlEngine::setObjectOwnership(rules, QQmlEngine::JavaScriptOwnership);
    return rules;
}

QString LanguageSheetRules::currentNativeName() const { return vnLangNativeName(currentStrings()->locale()); }

QVariantList LanguageSheetRules::rows(bool showSystemOption) const {
    return languageRowsForQml(currentView(showSystemOption).rows);
}

QVariantMap LanguageSheetRules::systemRow(bool showSystemOption) const {
    const LanguageSheetView view = currentView(showSystemOption);
    if (!view.systemRow) return {};
    return {{QStringLiteral("lang"), -1},
            {QStringLiteral("code"), QStringLiteral("system")},
            {QStringLiteral("nativeName"), currentStrings()->systemLanguageOption()},
            {QStringLiteral("englishName"), QString()},
            // Its label is in the interface language and reads in its direction.
            {QStringLiteral("rtl"), isRightToLeft(currentUiLocale())},
            {QStringLiteral("selected"), view.systemSelected},
            {QStringLiteral("autofocus"), view.systemSelected}};
}

void LanguageSheetRules::pick(int lang) {
    if (lang < 0 || lang >= kVnLangCount) return;
    store(languageCodeForPick(static_cast<VnLang>(lang)));
    emit changed();
}

void LanguageSheetRules::pickSystem() {
    store(LanguageCode::system);
    emit changed();
}

}  // namespace vornak
