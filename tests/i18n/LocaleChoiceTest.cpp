#include "I18nTestSupport.h"
#include <QSignalSpy>
#include "i18n/AppLocalizations.h"
#include "i18n/GigabyteText.h"
#include "i18n/UiStrings.h"

using namespace vornak;
using vornak::test::LocaleTest;

namespace {

LocaleId loc(const char* language, const char* script = "", const char* country = "") {
    return {QString::fromLatin1(language), QString::fromLatin1(script), QString::fromLatin1(country)};
}

}  // namespace

TEST(LocaleFromSystemTest, MapsDeviceLocalesToInterfaceLocales) {
    struct Case {
        LocaleId device;
        std::optional<VnLang> expected;
    };
    const Case cases[] = {
        {loc("ru", "", "RU"), VnLang::ru},
        {loc("EN", "", "GB"), VnLang::en},
        {loc("uk", "", "UA"), VnLang::uk},
        {loc("tr"), VnLang::tr},
        {loc("fa", "", "IR"), VnLang::fa},
        {loc("es", "", "MX"), VnLang::es},
        // The script decides before the country.
        {loc("zh", "Hant", "CN"), VnLang::zhHant},
        {loc("zh", "Hans", "TW"), VnLang::zhHans},
        {loc("zh", "", "CN"), VnLang::zhHans},
        {loc("zh", "", "SG"), VnLang::zhHans},
        {loc("zh"), VnLang::zhHans},
        {loc("zh", "", "TW"), VnLang::zhHant},
        {loc("zh", "", "HK"), VnLang::zhHant},
        {loc("zh", "", "MO"), VnLang::zhHant},
        // Deprecated codes are read as their successors: Hebrew and Indonesian are not offered.
        {loc("iw"), std::nullopt},
        {loc("in"), std::nullopt},
        {loc("de", "", "DE"), std::nullopt},
        {loc("pt", "", "BR"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localeFromSystem(c.device), c.expected) << c.device.toString().toStdString();
        EXPECT_EQ(deviceUiLocaleOrEnglish(c.device), c.expected.value_or(VnLang::en)) << c.device.toString().toStdString();
    }
    EXPECT_EQ(canonicalLanguage(u"iw"), QStringLiteral("he"));
    EXPECT_EQ(canonicalLanguage(u"mo"), QStringLiteral("ro"));
    EXPECT_EQ(canonicalCountry(u"zr"), QStringLiteral("CD"));
    EXPECT_EQ(canonicalCountry(u"BU"), QStringLiteral("MM"));
}

TEST(ResolveLocaleTest, FollowsTheResolutionOrderWithEnglishLast) {
    const QList<LocaleId> supported = appSupportedLocales();
    ASSERT_EQ(supported.size(), 8);
    EXPECT_EQ(supported.first(), loc("en"));
    EXPECT_EQ(supported[6], loc("zh", "Hans"));
    EXPECT_EQ(supported[7], loc("zh", "Hant"));
    struct Case {
        std::optional<LocaleId> requested;
        LocaleId expected;
    };
    const Case cases[] = {
        {std::nullopt, loc("en")},
        {loc("zh", "Hans"), loc("zh", "Hans")},   // exact match
        {loc("zh", "Hant", "TW"), loc("zh", "Hant")},  // country differs: the zh rule
        {loc("zh", "", "HK"), loc("zh", "Hant")},
        {loc("zh", "", "CN"), loc("zh", "Hans")},
        {loc("uk", "", "UA"), loc("uk")},  // same language, both without a script
        {loc("ru"), loc("ru")},
        {loc("fa", "Arab"), loc("fa")},  // same language, the script differs
        {loc("pt", "", "BR"), loc("en")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveLocale(c.requested, supported), c.expected)
            << (c.requested ? c.requested->toString().toStdString() : "none");
    // A list whose first element is not English falls back to that first element.
    EXPECT_EQ(resolveLocale(loc("de"), {loc("ru"), loc("en")}), loc("ru"));
    EXPECT_EQ(exactLocaleMatch(loc("zh", "Hant", "TW"), supported), std::nullopt);
}

TEST_F(LocaleTest, SavedChoiceNamesTheCatalogueAndToolkitLocale) {
    EXPECT_EQ(parseLanguageCode(std::nullopt), LanguageCode::ru);
    EXPECT_EQ(parseLanguageCode(QStringLiteral("klingon")), LanguageCode::ru);
    EXPECT_EQ(parseLanguageCode(QStringLiteral("zh_Hant")), LanguageCode::zhHant);
    EXPECT_EQ(parseLanguageCode(QStringLiteral("zh-Hant")), LanguageCode::ru);  // stored codes are exact
    for (VnLang l : supportedUiLocales()) EXPECT_EQ(uiLocaleForLanguage(languageForUiLocale(l)), l);

    EXPECT_EQ(localeForLanguage(LanguageCode::zh), loc("zh", "Hans"));
    EXPECT_EQ(localeForLanguage(LanguageCode::zhHant), loc("zh", "Hant"));
    EXPECT_EQ(localeForLanguage(LanguageCode::fa), loc("fa"));
    // A German device with "system": English for the catalogues and for the toolkit.
    EXPECT_EQ(uiLocaleForLanguage(LanguageCode::system), VnLang::en);
    EXPECT_EQ(localeForLanguage(LanguageCode::system), loc("en"));
    setDevice(QStringLiteral("uk"), {}, QStringLiteral("UA"));
    EXPECT_EQ(localeForLanguage(LanguageCode::system), loc("uk"));
    setDevice(QStringLiteral("zh"), {}, QStringLiteral("TW"));
    EXPECT_EQ(localeForLanguage(LanguageCode::system), loc("zh", "Hant"));
}

TEST_F(LocaleTest, CurrentLocaleComesFromTheAppStateElseTheDevice) {
    // Before the app state exists there is no saved choice: the device decides, else English,
    // whatever the preference file holds.
    ASSERT_TRUE(KeyValueStore::instance().writeText(QStringLiteral("languageCode"), QStringLiteral("fa")).hasValue());
    EXPECT_EQ(currentUiLocale(), VnLang::en);
    setDevice(QStringLiteral("tr"), {}, QStringLiteral("TR"));
    EXPECT_EQ(currentUiLocale(), VnLang::tr);
    EXPECT_EQ(appLocalizationsNoContext().locale(), AppLocale::tr);
    EXPECT_EQ(effectiveLanguage(), LanguageCode::system);

    struct Case {
        const char* saved;
        VnLang locale;
    };
    const Case cases[] = {{"fa", VnLang::fa}, {"unknown", VnLang::ru}, {"system", VnLang::tr}, {"zh_Hant", VnLang::zhHant}};
    for (const Case& c : cases) {
        saveLanguage(QString::fromLatin1(c.saved));
        EXPECT_EQ(currentUiLocale(), c.locale) << c.saved;
    }
}

TEST_F(LocaleTest, OneLanguageSourceTellsItsReadersOfEveryChange) {
    TextCatalogObject texts;
    QSignalSpy changed(&texts, &TextCatalogObject::textsChanged);
    saveLanguage(QStringLiteral("ru"));
    EXPECT_EQ(texts.property("locale").toString(), QStringLiteral("ru"));
    saveLanguage(QStringLiteral("fa"));
    EXPECT_EQ(texts.property("locale").toString(), QStringLiteral("fa"));
    EXPECT_TRUE(texts.property("rightToLeft").toBool());
    // With the choice "system", a change of the device locale is a change of language.
    saveLanguage(QStringLiteral("system"));
    setDevice(QStringLiteral("uk"), {}, QStringLiteral("UA"));
    EXPECT_EQ(texts.property("locale").toString(), QStringLiteral("uk"));
    EXPECT_EQ(changed.count(), 4);  // (en on the German device) → ru → fa → en → uk
}

TEST_F(LocaleTest, CurrentStringsIsCachedUntilTheLocaleChanges) {
    saveLanguage(QStringLiteral("ru"));
    const auto first = currentStrings();
    EXPECT_EQ(first->locale(), VnLang::ru);
    EXPECT_EQ(currentStrings().get(), first.get());
    saveLanguage(QStringLiteral("en"));
    const auto second = currentStrings();
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->locale(), VnLang::en);
    EXPECT_EQ(second->addButton(), QStringLiteral("Add"));
    // With "system" on a German device the catalogue is English.
    saveLanguage(QStringLiteral("system"));
    EXPECT_EQ(currentStrings()->locale(), VnLang::en);
}

TEST_F(LocaleTest, LocalesWithoutTheirOwnTextShowEnglish) {
    saveLanguage(QStringLiteral("fa"));
    const auto fa = currentStrings();
    EXPECT_EQ(fa->locale(), VnLang::fa);
    // Persian writes gigabytes as the English text does, so it has no text of its own there; set
    // right to left, with the value isolated, all the same.
    EXPECT_EQ(fa->gigabytesValue(QStringLiteral("5")), QStringLiteral("\u200F\u20685\u2069 GB"));
    EXPECT_EQ(fa->inDays(2), QStringLiteral("\u20682\u2069 روز دیگر"));
    EXPECT_EQ(fa->chooseRuEn(QStringLiteral("ру"), QStringLiteral("en")), QStringLiteral("en"));
    EXPECT_EQ(stringsForLocale(VnLang::fa).get(), stringsForLocale(VnLang::fa).get());
    EXPECT_NE(stringsForLocale(VnLang::ru).get(), stringsForLocale(VnLang::ru).get());
    EXPECT_EQ(stringsForLocale(VnLang::ru)->addButton(), QStringLiteral("Добавить"));
}

TEST_F(LocaleTest, LanguageAndThemeOptionLabels) {
    saveLanguage(QStringLiteral("ru"));
    EXPECT_EQ(languageOptionLabel(LanguageCode::fa), QStringLiteral("فارسی"));
    EXPECT_EQ(languageOptionLabel(LanguageCode::zhHant), QStringLiteral("繁體中文"));
    EXPECT_EQ(languageOptionLabel(LanguageCode::system), QStringLiteral("Системный"));
    EXPECT_EQ(themeOptionLabel(ThemeCode::dark), QStringLiteral("Тёмная"));
    EXPECT_EQ(themeOptionLabel(ThemeCode::system), QStringLiteral("Системная"));
    saveLanguage(QStringLiteral("en"));
    EXPECT_EQ(languageOptionLabel(LanguageCode::system), QStringLiteral("System"));
    EXPECT_EQ(themeOptionLabel(ThemeCode::light), QStringLiteral("Light"));
    EXPECT_EQ(parseThemeCode(QStringLiteral("dark")), ThemeCode::dark);
    EXPECT_EQ(parseThemeCode(QStringLiteral("blue")), ThemeCode::system);
}

TEST(VnLangTest, PerLocaleFacts) {
    const auto& all = supportedUiLocales();
    QStringList codes;
    for (VnLang l : all) codes << vnLangCode(l);
    EXPECT_EQ(codes, (QStringList{"ru", "en", "zh-Hans", "zh-Hant", "uk", "tr", "fa", "es"}));
    for (VnLang l : all) {
        EXPECT_EQ(isRightToLeft(l), l == VnLang::fa);
        const bool comma = l == VnLang::ru || l == VnLang::uk || l == VnLang::es || l == VnLang::tr;
        EXPECT_EQ(usesDecimalComma(l), comma);
    }
    EXPECT_EQ(vnLangNativeName(VnLang::tr), QStringLiteral("Türkçe"));
}

TEST(VnLangTest, GigabyteFigures) {
    constexpr qint64 kGiB = qint64(1) << 30;
    struct Case {
        qint64 bytes;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {0, "0", "0"},
        {-5, "0", "0"},
        {1, "0", "0"},                       // 0.0 loses its ".0"
        {kGiB * 3 / 2, "1.5", "1,5"},
        {2 * kGiB, "2", "2"},
        {10 * kGiB, "10", "10"},
        {10 * kGiB - kGiB / 50, "10", "10"},  // 9.98 rounds to 10.0 at one decimal
        {kGiB * 126 / 10, "13", "13"},
        {kGiB * 23 / 2, "12", "12"},          // halves away from zero
        {kGiB * 2000, "2000", "2000"},        // never a thousands separator
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatGigabytes(c.bytes, VnLang::en), QLatin1String(c.english)) << c.bytes;
        EXPECT_EQ(formatGigabytes(c.bytes, VnLang::ru), QString::fromUtf8(c.russian)) << c.bytes;
    }
    EXPECT_EQ(formatGigabytes(kGiB * 3 / 2, VnLang::tr), QStringLiteral("1,5"));
    EXPECT_EQ(formatGigabytes(kGiB * 3 / 2, VnLang::fa), QStringLiteral("1.5"));
}
