// The more tab's and the update screens' rules without a window: the message bar's progress
// throttle, the outcome messages, the gate page's label, where the gate's browser button leads, the
// dialog's button layout and notes, the version text, the residence value, the theme names and the
// language sheet's rows.
#include "i18n/Locales.h"
#include "ui/screens/onboarding/LanguageSheetRules.h"
#include "ui/screens/settings/MoreScreenRules.h"
#include "ui/screens/update/MandatoryUpdateModel.h"
#include "ui/screens/update/UpdateDialogModel.h"
#include "ui/screens/update/UpdateInstallFlow.h"

#include <gtest/gtest.h>
#include <QTextBlock>
#include <QTextDocument>

using namespace vornak;

namespace {

// The percentages a run of progress calls shows.
QList<int> shownPercentages(qint64 total, std::initializer_list<qint64> received) {
    // One throttle serves the whole run, because it remembers the figure shown last. A fresh one
    // for each call would lose the threshold under test.
    InstallProgressThrottle throttle;
    QList<int> shown;
    // An empty answer from next() means the bar stays as it is, so the list holds just the figures
    // that would be redrawn.
    for (qint64 r : received)
        if (const auto percent = throttle.next(r, total)) shown << *percent;
    return shown;
}

// Fixes the interface language while the object lives, for functions such as themeSheetRows that
// take no strings argument. The provider is shared by the whole process, and the destructor puts
// an empty one in its place instead of restoring the one before, so an outer scope would not get
// its language back after an inner one ends.
struct LanguageScope {
    explicit LanguageScope(LanguageCode code) {
        // The code is captured by value, since the provider is called long after the constructor's
        // argument is gone.
        setLanguageProvider([code] { return std::optional(code); });
    }
    ~LanguageScope() { setLanguageProvider({}); }
};

}  // namespace

TEST(UpdateInstallRules, ProgressShowsAFigureOnlyMoreThanFourPointsAboveTheLast) {
    // The first figure is judged as if -1 had been shown before: 3 is four points above that and
    // is held back, 4 is five above and passes. Then 8 is four above 4 and is dropped, 9 is five
    // above and passes, and so does 100.
    EXPECT_EQ(shownPercentages(100, {3, 4, 8, 9, 100}), (QList<int>{4, 9, 100}));
    // Amounts become percentages before they are compared: 40 of 1000 is 4, 91 is 9.1 and counts
    // as 9. The amounts 45, 50 and 95 lie too close to the figure shown last, so the list is the
    // same as above.
    EXPECT_EQ(shownPercentages(1000, {10, 40, 45, 50, 91, 95, 1000}), (QList<int>{4, 9, 100}));
    // Without a total nothing new is ever shown.
    EXPECT_TRUE(shownPercentages(0, {0, 50, 100}).isEmpty());
    // A negative total is treated like zero: there is no share to work out, however many bytes
    // have arrived.
    EXPECT_TRUE(shownPercentages(-1, {10, 5000, 1 << 20}).isEmpty());
    // A file of several gigabytes does not overflow the figure.
    EXPECT_EQ(shownPercentages(8'000'000'000LL, {7'999'999'999LL}), (QList<int>{99}));
}

TEST(UpdateInstallRules, EveryOutcomeHasItsMessage) {
    // The string sets are built directly and handed over, so this test needs no language provider.
    const UiStrings ru(VnLang::ru);
    const UiStrings en(VnLang::en);
    // One outcome with its expected text in both languages. An empty text means that the outcome
    // has no message.
    struct Case {
        AppUpdateInstallResult result;
        QString ru;
        QString en;
    };
    // The download failure is compared with literal wording. The last three rows are compared with
    // the strings' own entries, so they check which entry is picked and not what it says.
    const Case cases[] = {
        {AppUpdateInstallResult::started, {}, {}},
        {AppUpdateInstallResult::useBrowser, {}, {}},
        {AppUpdateInstallResult::downloadFailed, QStringLiteral("Не удалось скачать обновление. Проверьте соединение."),
         QStringLiteral("Could not download the update. Check your connection.")},
        {AppUpdateInstallResult::integrityFailed, ru.updateFileRejected(), en.updateFileRejected()},
        {AppUpdateInstallResult::needsInstallPermission, ru.updateAllowInstallApps(), en.updateAllowInstallApps()},
        {AppUpdateInstallResult::signatureMismatch, ru.updateSignatureInvalid(), en.updateSignatureInvalid()},
    };
    // The number of the outcome is printed on failure, because the rows carry no name of their
    // own.
    for (const Case& c : cases) {
        EXPECT_EQ(installOutcomeMessage(c.result, ru), c.ru) << static_cast<int>(c.result);
        EXPECT_EQ(installOutcomeMessage(c.result, en), c.en) << static_cast<int>(c.result);
    }
    // The table compares this entry with itself, so its opening words are pinned here.
    EXPECT_TRUE(en.updateFileRejected().startsWith(QStringLiteral("The update file failed authenticity check")));
    // No percentage yet gives an ellipsis. A known figure replaces it, with 100 still shown as a
    // download in progress.
    EXPECT_EQ(downloadingText(std::nullopt, ru), QStringLiteral("Загрузка…"));
    EXPECT_EQ(downloadingText(9, ru), QStringLiteral("Загрузка 9%"));
    EXPECT_EQ(downloadingText(100, en), QStringLiteral("Downloading 100%"));
}

TEST(UpdateInstallRules, TheGateButtonSaysDownloadingWithTheRoundedShare) {
    const UiStrings ru(VnLang::ru);
    const UiStrings en(VnLang::en);
    // While nothing is being downloaded the share is ignored: 0 and 0.5 both give the install
    // label.
    EXPECT_EQ(mandatoryUpdateButtonLabel(false, 0, ru), QStringLiteral("Скачать и установить"));
    EXPECT_EQ(mandatoryUpdateButtonLabel(false, 0.5, en), QStringLiteral("Download and install"));
    // The gate passes a share from 0 to 1, not a percentage. Exactly 0 counts as no figure yet and
    // gives the ellipsis.
    EXPECT_EQ(mandatoryUpdateButtonLabel(true, 0, ru), QStringLiteral("Загрузка…"));
    // 0.456 is 45.6 percent and is rounded to 46, not cut to 45.
    EXPECT_EQ(mandatoryUpdateButtonLabel(true, 0.456, ru), QStringLiteral("Загрузка 46%"));
    // 0.004 is 0.4 percent and rounds to 0, yet the label shows the figure. The choice between
    // ellipsis and figure is therefore made on the share before rounding.
    EXPECT_EQ(mandatoryUpdateButtonLabel(true, 0.004, en), QStringLiteral("Downloading 0%"));
    EXPECT_EQ(mandatoryUpdateButtonLabel(true, 1, en), QStringLiteral("Downloading 100%"));
}

// The release page comes from the backend; this elevated program hands only an https address with
// a host to the system, and falls back to the site it was built with.
TEST(UpdateInstallRules, TheBrowserButtonOpensOnlyAnHttpsReleasePageElseTheSite) {
    // The site is passed in as an argument, so the expected fallback does not depend on the
    // build's own setting.
    const QString site = QStringLiteral("https://vornak.example");
    struct Case {
        std::optional<QString> releasePage;  // none: no update known
        bool openerFails;
        QString opened;
    };
    // The refused pages fail for different reasons: an empty address, another scheme, a network
    // share path, or https with nothing between the slashes, which leaves no host. In the last row
    // the page is acceptable but its opener throws.
    const Case cases[] = {
        {QStringLiteral("https://vornak.example/releases/26.12.0"), false,
         QStringLiteral("https://vornak.example/releases/26.12.0")},
        {std::nullopt, false, site},
        {QString(), false, site},
        {QStringLiteral("file:///C:/Windows/System32/cmd.exe"), false, site},
        {QStringLiteral("\\\\attacker\\share\\setup.exe"), false, site},
        {QStringLiteral("file://attacker/share/setup.exe"), false, site},
        {QStringLiteral("http://vornak.example/releases/26.12.0"), false, site},
        {QStringLiteral("https:///releases/26.12.0"), false, site},
        {QStringLiteral("ms-settings:windowsupdate"), false, site},
        // A browser that does not take the page still leaves the person a way.
        {QStringLiteral("https://vornak.example/releases/26.12.0"), true, site},
    };
    for (const Case& c : cases) {
        std::optional<AppUpdateInfo> update;
        // The outer optional separates "no update known" from an update whose page address is
        // empty. Both must end at the site.
        if (c.releasePage) {
            update = AppUpdateInfo{};
            update->releasePageUrl = QUrl(*c.releasePage);
        }
        QStringList updateOpens;
        QStringList siteOpens;
        const bool fails = c.openerFails;
        // The first opener accepts whatever it is given unless told to fail, so a page that should
        // have been refused would appear in updateOpens and break the comparison below.
        const bool opened = openProductSite(
            update,
            [&](const QUrl& url) {
                // It throws before recording, so a failed attempt leaves no entry and the final
                // count of one still holds.
                if (fails) throw std::runtime_error("no browser");
                updateOpens << url.toString();
                return true;
            },
            [&](const QString& address) {
                siteOpens << address;
                return true;
            },
            site);
        EXPECT_TRUE(opened) << c.releasePage.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(updateOpens.isEmpty() ? siteOpens.value(0) : updateOpens.value(0), c.opened)
            << c.releasePage.value_or(QStringLiteral("(none)")).toStdString();
        // The site is a replacement and not an addition: once the release page has opened, the
        // second opener must not run as well.
        EXPECT_EQ(updateOpens.size() + siteOpens.size(), 1);
    }
    // Nothing at all opens: the caller learns it, nothing throws.
    EXPECT_FALSE(openProductSite(
        std::nullopt, {}, [](const QString&) -> bool { throw std::runtime_error("x"); }, site));
}

TEST(UpdateDialogRules, ButtonsStandInARowFrom460AndNotesKeepTheirHeightLimits) {
    // The limit includes 460 itself, and 459.9 is not rounded up to it, so fractional widths are
    // compared as they are.
    EXPECT_FALSE(updateDialogButtonsInRow(459));
    EXPECT_FALSE(updateDialogButtonsInRow(459.9));
    EXPECT_TRUE(updateDialogButtonsInRow(460));
    // The figures fit 42 percent of the height, held between 160 and 420. For 300 that is 126,
    // raised to 160; for 500 it is 210, used as it is; for 1200 it is 504, cut to 420.
    EXPECT_DOUBLE_EQ(updateNotesMaxHeight(300), 160);
    EXPECT_DOUBLE_EQ(updateNotesMaxHeight(500), 210);
    EXPECT_DOUBLE_EQ(updateNotesMaxHeight(1200), 420);
}

TEST(UpdateDialogRules, NotesLoseTheirPicturesAndBlankNotesAreNone) {
    // No notes and notes made of white space both give an empty string, so one emptiness test
    // covers both.
    EXPECT_EQ(releaseNotesForDisplay(QString()), QString());
    EXPECT_EQ(releaseNotesForDisplay(QStringLiteral(" \n\t ")), QString());
    // The sample mixes Markdown pictures with HTML ones, each both inside a line of text and alone
    // in a paragraph. The ordinary link has to survive the removal.
    const QString notes = releaseNotesForDisplay(
        QStringLiteral("## Fixes\n\n- Faster start ![tracker](https://track.example/p.png)\n- "
                       "[Details](https://vornak.example/notes)\n\n<img src=\"http://track.example/q.gif\">\n\n"
                       "Thanks <img src=\"http://track.example/r.gif\"> all\n\n![local](file:///C:/secret.png)\n"));
    EXPECT_TRUE(notes.contains(QStringLiteral("Faster start")));
    EXPECT_TRUE(notes.contains(QStringLiteral("https://vornak.example/notes")));
    EXPECT_TRUE(notes.contains(QStringLiteral("Thanks")));
    EXPECT_TRUE(notes.contains(QStringLiteral("all")));
    // This looks at the returned string itself: the local picture's address is gone from it, not
    // merely left undrawn.
    EXPECT_FALSE(notes.contains(QStringLiteral("secret")));
    // What the page makes of it: the text, no picture at all, the tags as plain text.
    QTextDocument shown;
    // A string search cannot tell how a Markdown reader takes what is left, so the result is
    // parsed and the finished document is examined.
    shown.setMarkdown(notes);
    QStringList pictures;
    // Qt keeps a picture as a text fragment with an image format, so the walk goes through the
    // fragments of each block. The names are collected to tell in a failure which picture got
    // through.
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures << it.fragment().charFormat().toImageFormat().name();
    EXPECT_TRUE(pictures.isEmpty()) << pictures.join(QLatin1Char(' ')).toStdString();
    // Finding the whole tag in the plain text shows that it was read as characters and not as
    // HTML. An interpreted tag would have vanished from here.
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("Thanks <img src=\"http://track.example/r.gif\"> all")))
        << shown.toPlainText().toStdString();
    EXPECT_FALSE(shown.toPlainText().contains(QStringLiteral("p.png")));
}

TEST(MoreScreenRules, VersionTextWithAndWithoutABuildNumber) {
    // The build number goes in brackets after the version. Without one the brackets are left out
    // too, so no empty pair trails the text.
    EXPECT_EQ(moreVersionText(PackageInfo{QStringLiteral("26.11.10"), QStringLiteral("144")}),
              QStringLiteral("26.11.10 (144)"));
    EXPECT_EQ(moreVersionText(PackageInfo{QStringLiteral("26.11.10"), QString()}), QStringLiteral("26.11.10"));
    // A build number alone is not shown. The result is empty, just as with no package information,
    // so a caller has one case to test for.
    EXPECT_EQ(moreVersionText(PackageInfo{QString(), QStringLiteral("144")}), QString());
    EXPECT_EQ(moreVersionText(std::nullopt), QString());
    // The program's own version comes from the one version source of the build.
    EXPECT_TRUE(moreVersionText(builtPackage()).contains(QStringLiteral(" (")));
}

TEST(MoreScreenRules, ResidenceValueNamesTheCountryInTheInterfaceLanguage) {
    const UiStrings ru(VnLang::ru);
    const UiStrings en(VnLang::en);
    // No saved country gives an empty value and not the text for another country, which belongs to
    // the code ZZ.
    EXPECT_EQ(residenceValueText(QString(), VnLang::ru, ru), QString());
    EXPECT_EQ(residenceValueText(QStringLiteral("ZZ"), VnLang::ru, ru), QStringLiteral("Другая страна"));
    EXPECT_EQ(residenceValueText(QStringLiteral("ZZ"), VnLang::en, en), QStringLiteral("Another country"));
    // The language and the strings are separate arguments and have to match: a country's name
    // depends on the language, while the text for ZZ is an interface string.
    EXPECT_EQ(residenceValueText(QStringLiteral("DE"), VnLang::ru, ru), QStringLiteral("Германия"));
    EXPECT_EQ(residenceValueText(QStringLiteral("DE"), VnLang::en, en), QStringLiteral("Germany"));
}

TEST(MoreScreenRules, ThemeRowsNameEachThemeAndTickTheSavedOne) {
    {
        // The inner block keeps the two languages apart: this provider is cleared before the
        // English one is installed.
        const LanguageScope russian(LanguageCode::ru);
        const QList<ThemeSheetRow> rows = themeSheetRows(ThemeCode::dark);
        // The rows are indexed right below, so a wrong count has to stop the test here.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].code, ThemeCode::system);
        EXPECT_EQ(rows[0].title, QStringLiteral("Системная"));
        EXPECT_EQ(rows[1].title, QStringLiteral("Светлая"));
        EXPECT_EQ(rows[2].title, QStringLiteral("Тёмная"));
        // The three ticks are compared together, so a second tick on another row would fail as
        // well as a missing one.
        EXPECT_EQ((QList<bool>{rows[0].ticked, rows[1].ticked, rows[2].ticked}), (QList<bool>{false, false, true}));
    }
    const LanguageScope english(LanguageCode::en);
    const QList<ThemeSheetRow> rows = themeSheetRows(ThemeCode::system);
    EXPECT_EQ(rows[0].title, QStringLiteral("System"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Light"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Dark"));
    EXPECT_TRUE(rows[0].ticked);
}

TEST(MoreScreenRules, EverySeventhTapOnTheVersionFlipsTheSwitch) {
    // One counter takes all 21 taps. It has to begin a new round after each flip; a mere "seven or
    // more" would flip again on taps 8, 9 and so on.
    VersionTapCounter taps;
    QList<int> flips;
    for (int tap = 1; tap <= 21; ++tap)
        if (taps.tap()) flips << tap;
    EXPECT_EQ(flips, (QList<int>{7, 14, 21}));
}

TEST(LanguageSheetRules, TheSystemRowFollowsTheListOnlyWhereAskedAndHighlightsTheSystemChoice) {
    // The inputs are the saved choice and whether the sheet asks for a system row. The rest is the
    // expected view, where an empty highlighted means that no language row is selected.
    struct Case {
        LanguageCode saved;
        bool showSystem;
        std::optional<VnLang> highlighted;
        bool systemRow;
        bool systemSelected;
    };
    // The last row shows that the saved code and the interface language are different types with
    // their own names: zh selects the row of zhHans.
    const Case cases[] = {
        {LanguageCode::uk, false, VnLang::uk, false, false},
        {LanguageCode::uk, true, VnLang::uk, true, false},
        {LanguageCode::system, true, std::nullopt, true, true},
        // The first-run and sign-in sheets have no system row: nothing is highlighted then.
        {LanguageCode::system, false, std::nullopt, false, false},
        {LanguageCode::zh, true, VnLang::zhHans, true, false},
    };
    for (const Case& c : cases) {
        const LanguageSheetView view = languageSheetView(c.saved, c.showSystem);
        // The number of languages stays the same with or without the system row, which is reported
        // beside the list and not as one of its rows.
        ASSERT_EQ(view.rows.size(), kVnLangCount);
        // A later selected row would overwrite an earlier one here. Such a double selection is
        // still caught, because focus must equal selection and the focus count is limited below.
        std::optional<VnLang> highlighted;
        int focused = 0;
        for (const LanguageRow& row : view.rows) {
            if (row.selected) highlighted = row.lang;
            EXPECT_EQ(row.autofocus, row.selected);
            focused += row.autofocus ? 1 : 0;
        }
        EXPECT_EQ(highlighted, c.highlighted) << languageCodeText(c.saved).toStdString() << " " << c.showSystem;
        EXPECT_EQ(view.systemRow, c.systemRow) << languageCodeText(c.saved).toStdString() << " " << c.showSystem;
        EXPECT_EQ(view.systemSelected, c.systemSelected) << languageCodeText(c.saved).toStdString();
        // Language rows and system row together may claim the keyboard focus once at most. Zero is
        // allowed, as when the system choice is saved but its row is not shown.
        EXPECT_LE(focused + (view.systemSelected ? 1 : 0), 1);
    }
}
