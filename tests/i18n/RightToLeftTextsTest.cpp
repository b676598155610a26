// Persian texts keep a right-to-left base direction whatever they start with, and inserted values
// cannot reorder the text around them; the other locales' texts carry no direction marks.
#include "I18nTestSupport.h"
#include "i18n/AppLocalizations.h"
#include "i18n/TextDirection.h"
#include "i18n/UiStrings.h"

namespace vornak::test {
QStringList goldenUiLines(const UiStrings& s);
QStringList goldenAppLines(const AppLocalizations& s);
}  // namespace vornak::test

using namespace vornak;
using vornak::i18n::StrongDirection;
using vornak::test::LocaleTest;

namespace {

// The text of a golden line ("key(args) = text"), with its escapes turned back into characters.
QString shownText(const QString& line) {
    QString text = line.section(QStringLiteral(" = "), 1);
    text.replace(QStringLiteral("\\u200F"), QString(QChar(0x200F)));
    text.replace(QStringLiteral("\\u2068"), QString(QChar(0x2068)));
    text.replace(QStringLiteral("\\u2069"), QString(QChar(0x2069)));
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

}  // namespace

TEST(RightToLeftTextsTest, FirstStrongDirectionSkipsIsolatedRuns) {
    struct Case {
        const char16_t* text;
        StrongDirection expected;
    };
    const Case cases[] = {
        {u"کشور", StrongDirection::rightToLeft},
        {u"PRO · 23 روز", StrongDirection::leftToRight},
        {u"23 · روز", StrongDirection::rightToLeft},  // digits and dots are weak
        {u"\u2068Germany\u2069 · آلمان", StrongDirection::rightToLeft},
        {u"\u2068\u2068a\u2069b\u2069 c", StrongDirection::leftToRight},  // nested isolates close in order
        {u"\u200FVPN", StrongDirection::rightToLeft},
        {u"5 / 7", StrongDirection::none},
        {u"", StrongDirection::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(i18n::firstStrongDirection(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(RightToLeftTextsTest, EveryParagraphGetsARightToLeftStart) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"کشور", u"کشور"},
        {u"VPN را خاموش کنید", u"\u200FVPN را خاموش کنید"},
        {u"کد من\n\u2068https://x\u2069", u"کد من\n\u200F\u2068https://x\u2069"},
        {u"23", u"\u200F23"},
        {u"خط اول\n\nخط دوم", u"خط اول\n\nخط دوم"},  // an empty paragraph stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(i18n::withRightToLeftParagraphs(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

TEST_F(LocaleTest, PersianTextsStartRightToLeftAndIsolateValues) {
    const auto fa = stringsForLocale(VnLang::fa);
    const auto en = stringsForLocale(VnLang::en);
    const QChar rlm(0x200F), fsi(0x2068), pdi(0x2069);
    // A plan chip whose title is a Latin word, a size, a name shown as in English, a country name
    // inserted into a quoted phrase.
    const QString chip = fa->planDaysLine(QStringLiteral("PRO"), 23);
    EXPECT_EQ(i18n::firstStrongDirection(chip), StrongDirection::rightToLeft);
    EXPECT_TRUE(chip.startsWith(QString(fsi) + QStringLiteral("PRO") + pdi)) << chip.toStdString();
    EXPECT_EQ(fa->gigabytesValue(QStringLiteral("5")), QString(rlm) + fsi + QStringLiteral("5") + pdi + QStringLiteral(" GB"));
    EXPECT_EQ(fa->proBadge(), QString(rlm) + QStringLiteral("PRO"));
    EXPECT_TRUE(fa->routingListNeeded(QStringLiteral("Germany")).contains(QStringLiteral("«") + fsi + QStringLiteral("Germany") + pdi + QStringLiteral("»")));
    EXPECT_EQ(AppLocalizations(AppLocale::fa).ipv4Invalid().front(), rlm);
    // Left-to-right locales are left as written.
    EXPECT_EQ(en->gigabytesValue(QStringLiteral("5")), QStringLiteral("5 GB"));
    EXPECT_EQ(en->routingListNeeded(QStringLiteral("Germany")), QStringLiteral("Needs the \u201cGermany\u201d list \u2014 download it below"));
}

// Every text the Persian catalogues can show, with Latin sample values, opens each paragraph right
// to left; no other locale's text carries a direction mark.
TEST_F(LocaleTest, NoPersianParagraphStartsLeftToRight) {
    QStringList persian = test::goldenUiLines(*stringsForLocale(VnLang::fa));
    persian += test::goldenAppLines(AppLocalizations(AppLocale::fa));
    ASSERT_FALSE(persian.isEmpty());
    for (const QString& line : persian) {
        const QString text = shownText(line);
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            if (paragraph.isEmpty()) continue;
            EXPECT_EQ(i18n::firstStrongDirection(paragraph), StrongDirection::rightToLeft) << line.toStdString();
        }
    }
    for (VnLang l : supportedUiLocales()) {
        if (isRightToLeft(l)) continue;
        for (const QString& line : test::goldenUiLines(*stringsForLocale(l)))
            EXPECT_FALSE(line.contains(QStringLiteral("\\u200F")) || line.contains(QStringLiteral("\\u2068")))
                << vnLangCode(l).toStdString() << " " << line.toStdString();
    }
}
