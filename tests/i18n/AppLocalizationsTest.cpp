/*
 * Checks which set of app texts a locale leads to, and that those texts keep the wording and word
 * order their language needs. Lookup cases go through lookupAppLocalizations and the delegate,
 * while the wording tests build AppLocalizations directly for a fixed language. The tray test
 * instead reads through appLocalizationsNoContext, which follows a saved language and a simulated
 * device locale; there the order of calls matters, as each read reflects the saveLanguage and
 * setDevice calls before it. Word order is checked on templates, where placeholders such as
 * {appName} are still unfilled.
 */
#include "I18nTestSupport.h"
#include "i18n/AppLocalizations.h"

using namespace vornak;
using vornak::i18n::AppMsg;
using vornak::test::LocaleTest;

namespace {

// Script and country default to empty, so a case spells out only the subtags it is about.
LocaleId loc(const char* language, const char* script = "", const char* country = "") {
    return {QString::fromLatin1(language), QString::fromLatin1(script), QString::fromLatin1(country)};
}

}  // namespace

TEST(AppLocalizationsLookupTest, PicksTheImplementationByLanguageAndHantScript) {
    struct Case {
        LocaleId locale;
        std::optional<AppLocale> expected;
    };
    // Chinese turns on the script alone: Hant gives zhHant, while Hans or no script gives zh. A
    // nullopt row expects the lookup to fail, not to fall back to English.
    const Case cases[] = {
        {loc("zh", "Hant"), AppLocale::zhHant},
        {loc("zh", "Hant", "TW"), AppLocale::zhHant},
        {loc("zh", "Hans"), AppLocale::zh},
        {loc("zh", "", "TW"), AppLocale::zh},  // a country alone plays no part
        {loc("zh"), AppLocale::zh},
        {loc("en", "", "US"), AppLocale::en},
        {loc("es"), AppLocale::es},
        {loc("fa"), AppLocale::fa},
        {loc("ru"), AppLocale::ru},
        {loc("tr"), AppLocale::tr},
        {loc("uk", "", "UA"), AppLocale::uk},
        {loc("pt"), std::nullopt},
        {loc("iw"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = lookupAppLocalizations(c.locale);
        // Has to stop the test on a mismatch: the next line dereferences found whenever a value is
        // expected, even if the lookup returned an error.
        ASSERT_EQ(found.hasValue(), c.expected.has_value()) << c.locale.toString().toStdString();
        if (c.expected) { EXPECT_EQ(found->locale(), *c.expected) << c.locale.toString().toStdString(); }
    }
    // The error has to name the language that was refused.
    EXPECT_TRUE(lookupAppLocalizations(loc("pt")).error().contains(QStringLiteral("pt")));
    // Same language, two wordings: 結束 proves the traditional texts were picked, 退出 the simplified
    // ones, even though the second locale names TW.
    EXPECT_EQ(lookupAppLocalizations(loc("zh", "Hant"))->quit(), QStringLiteral("結束"));
    EXPECT_EQ(lookupAppLocalizations(loc("zh", "", "TW"))->quit(), QStringLiteral("退出"));
}

TEST(AppLocalizationsLookupTest, DelegateSupportsTheSevenLanguages) {
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(loc("zh", "", "TW")));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(loc("zh", "Hant")));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(loc("uk")));
    // Hebrew is refused under its current code he as well as its older code iw.
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(loc("he")));
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(loc("iw")));
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload(AppLocalizationsDelegate{}));
    EXPECT_EQ(AppLocalizationsDelegate::load(loc("ru"))->locale(), AppLocale::ru);
}

TEST(AppLocalizationsLookupTest, TraditionalChineseInheritsPerMessage) {
    const AppLocalizations hant(AppLocale::zhHant);
    const AppLocalizations hans(AppLocale::zh);
    // Same text in both scripts: inherited, not repeated.
    EXPECT_FALSE(hant.hasOwnText(AppMsg::cancel));
    EXPECT_EQ(hant.cancel(), hans.cancel());
    EXPECT_TRUE(hant.hasOwnText(AppMsg::vpnStatusConnected));
    EXPECT_NE(hant.vpnStatusConnected(), hans.vpnStatusConnected());
    // Walks the messages by number, which relies on AppMsg values running from 0 without gaps.
    for (int i = 0; i < i18n::kAppMsgCount; ++i) {
        const auto msg = static_cast<AppMsg>(i);
        // zhHant is left out of this list because it may inherit from zh; the others must carry a
        // text of their own for each message.
        for (AppLocale l : {AppLocale::en, AppLocale::es, AppLocale::fa, AppLocale::ru, AppLocale::tr, AppLocale::uk,
                            AppLocale::zh})
            EXPECT_TRUE(AppLocalizations(l).hasOwnText(msg)) << AppLocalizations::info(msg).key << " "
                                                            << AppLocalizations(l).localeName().toStdString();
        // An own text equal to the simplified one would be a needless copy, so it must differ or
        // be left to inheritance.
        if (hant.hasOwnText(msg)) {
            EXPECT_NE(hant.templateOf(msg, 0), hans.templateOf(msg, 0)) << AppLocalizations::info(msg).key;
        }
    }
}

TEST(AppLocalizationsLookupTest, MessagesWithValues) {
    const AppLocalizations ru(AppLocale::ru), en(AppLocale::en), tr(AppLocale::tr);
    // Russian takes the app name as an argument but does not show it; English puts it last and
    // Turkish first.
    EXPECT_EQ(ru.showApp(appDisplayName()), QStringLiteral("Показать"));
    EXPECT_EQ(en.showApp(appDisplayName()), QStringLiteral("Show VORNAK"));
    EXPECT_TRUE(tr.showApp(appDisplayName()).startsWith(QStringLiteral("VORNAK")));
    // The name goes in exactly as passed, with no change of case ending, so Нидерланды stays in
    // its base form.
    EXPECT_EQ(ru.connectTo(QStringLiteral("Нидерланды")), QStringLiteral("Подключиться к Нидерланды"));
    EXPECT_TRUE(tr.switchTo(QStringLiteral("Almanya")).startsWith(QStringLiteral("Almanya")));
    const QString steps = en.approveExtensionSteps(appDisplayName());
    // The count of 3 includes the VORNAK inside VORNAKSE.
    EXPECT_EQ(steps.count(QStringLiteral("VORNAK")), 3);
    EXPECT_TRUE(steps.contains(QStringLiteral("6. Enable VORNAKSE\n")));
    EXPECT_TRUE(steps.contains(QStringLiteral("manually:\n\n1. Open")));
}

// The tray reads its texts from the saved language: this test program runs no QML engine.
TEST_F(LocaleTest, TrayTextsFollowTheSavedLanguageWithoutAnyWindow) {
    // French has no texts here, so following the system ends at English.
    setDevice(QStringLiteral("fr"), {}, QStringLiteral("FR"));
    saveLanguage(QStringLiteral("system"));
    EXPECT_EQ(appLocalizationsNoContext().quit(), QStringLiteral("Quit"));
    saveLanguage(QStringLiteral("ru"));
    const AppLocalizations ru = appLocalizationsNoContext();
    EXPECT_EQ(ru.quit(), QStringLiteral("Выход"));
    EXPECT_EQ(ru.startVpn(), QStringLiteral("Старт VPN"));
    EXPECT_EQ(ru.stopVpn(), QStringLiteral("Стоп VPN"));
    EXPECT_EQ(ru.quitAndStopVpn(), QStringLiteral("Выход+VPN"));
    EXPECT_EQ(ru.vpnStatusNotConnected(), QStringLiteral("Не подключено"));
    saveLanguage(QStringLiteral("zh_Hant"));
    EXPECT_EQ(appLocalizationsNoContext().locale(), AppLocale::zhHant);
    saveLanguage(QStringLiteral("zh"));
    EXPECT_EQ(appLocalizationsNoContext().locale(), AppLocale::zh);
    // A Chinese device with country HK and no script ends at zhHant when the system language is
    // followed. This differs from the direct lookup above, where zh with TW gives zh.
    setDevice(QStringLiteral("zh"), {}, QStringLiteral("HK"));
    saveLanguage(QStringLiteral("system"));
    EXPECT_EQ(appLocalizationsNoContext().locale(), AppLocale::zhHant);
}

// Word order of the languages: where the inserted name stands.
TEST(AppLocalizationsLookupTest, InsertedNamesStandWhereEachLanguagePutsThem) {
    struct Case {
        AppMsg msg;
        AppLocale locale;
        bool atStart;  // else at the end
        const char16_t* edge;
    };
    // An edge is usually a placeholder, but the Turkish launch text must open with its clause
    // about logging in, so that row pins words instead.
    const Case cases[] = {
        {AppMsg::showApp, AppLocale::tr, true, u"{appName}"},
        {AppMsg::connectTo, AppLocale::tr, true, u"{name}"},
        {AppMsg::switchTo, AppLocale::tr, true, u"{name}"},
        {AppMsg::approveExtensionSteps, AppLocale::tr, true, u"{appName}"},
        {AppMsg::allowInLoginItems, AppLocale::fa, true, u"{appName}"},
        {AppMsg::launchAtLoginDescription, AppLocale::zh, false, u"{appName}"},
        {AppMsg::launchAtLoginDescription, AppLocale::tr, true, u"Oturum açtığınızda"},
        {AppMsg::startHiddenDescription, AppLocale::ru, false, u"{appName}"},
        {AppMsg::startHiddenDescription, AppLocale::es, false, u"{appName}"},
        {AppMsg::startHiddenDescription, AppLocale::fa, false, u"{appName}"},
        {AppMsg::startHiddenDescription, AppLocale::uk, false, u"{appName}"},
        {AppMsg::startHiddenDescription, AppLocale::tr, true, u"{appName}"},
    };
    for (const auto& c : cases) {
        const AppLocalizations texts(c.locale);
        const QString t = texts.templateOf(c.msg, 0);
        const QString edge = QString::fromUtf16(c.edge);
        EXPECT_TRUE(c.atStart ? t.startsWith(edge) : t.endsWith(edge))
            << AppLocalizations::info(c.msg).key << " " << texts.localeName().toStdString() << ": " << t.toStdString();
    }
    for (AppLocale l : {AppLocale::en, AppLocale::es, AppLocale::fa, AppLocale::ru, AppLocale::tr, AppLocale::uk,
                        AppLocale::zh, AppLocale::zhHant}) {
        const QString steps = AppLocalizations(l).templateOf(AppMsg::approveExtensionSteps, 0);
        // The three placeholders include the one in {appName}SE, which the next check counts again
        // by itself. A translation that drops one or detaches the SE suffix fails here.
        EXPECT_EQ(steps.count(QStringLiteral("{appName}")), 3) << AppLocalizations(l).localeName().toStdString();
        EXPECT_EQ(steps.count(QStringLiteral("{appName}SE")), 1) << AppLocalizations(l).localeName().toStdString();
        EXPECT_TRUE(steps.contains(QStringLiteral("\n\n1. "))) << AppLocalizations(l).localeName().toStdString();
    }
    // Ukrainian says only that there are no rights, like Russian, and repeats its permission title.
    const AppLocalizations uk(AppLocale::uk);
    EXPECT_EQ(uk.approvalRequired(), uk.permissionRequired());
    EXPECT_EQ(AppLocalizations(AppLocale::ru).approvalRequired(), AppLocalizations(AppLocale::ru).permissionRequired());
}
