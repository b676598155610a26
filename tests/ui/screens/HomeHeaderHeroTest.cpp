// The plan chip's text, the plan panels' rules, and the choice and placement of hero pictures.
#include "ui/screens/account/HeroImageChoice.h"
#include "ui/screens/home/HomeHeader.h"
#include "ui/screens/home/HomeHero.h"
#include "ui/screens/home/HomePlanPanels.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace vornak;

namespace {

const auto ru = stringsForLocale(VnLang::ru);
const auto en = stringsForLocale(VnLang::en);
const QDateTime kNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
constexpr qint64 kHour = 3'600'000;

QString u(const char16_t* s) { return QString::fromUtf16(s); }

PlanStatus plan(PlanKind kind, const QString& title = QStringLiteral("PRO"), std::optional<int> days = {},
                std::optional<qint64> endsInMs = {}, bool endingSoon = false) {
    PlanStatus p;
    p.kind = kind;
    p.title = title;
    p.daysLeft = days;
    if (endsInMs) p.expiresAt = kNow.addMSecs(*endsInMs);
    p.endingSoon = endingSoon;
    return p;
}

// Restores the default look when a test has switched the hero pictures off.
struct LookGuard {
    ~LookGuard() { setLookOverride(std::nullopt); }
};

}  // namespace

// The pictures the product shows carry no writing (the placeholders once had their file name and
// width in a corner): in the bottom band, where such a caption went, no pixel row has the many
// sharp steps that letters make; the drawn landscape has a few at most, where a ridge crosses.
TEST(HeroPictures, CarryNoWriting) {
    const QDir assets(QStringLiteral(":/vornak/assets"));
    const QStringList files = assets.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files);
    ASSERT_GE(files.size(), 16);
    for (const QString& name : files) {
        const QImage image = QImage(assets.filePath(name)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        int worst = 0;
        for (int y = image.height() * 88 / 100; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            int steps = 0;
            for (int x = 0; x + 1 < image.width(); ++x) {
                const QRgb a = row[x], b = row[x + 1];
                steps += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b))}) > 40;
            }
            worst = std::max(worst, steps);
        }
        EXPECT_LE(worst, 8) << name.toStdString();
    }
}

TEST(PlanPill, Texts) {
    using Tone = VnPlanPillTone;
    const struct {
        const char* name;
        PlanStatus plan;
        int open;
        PlanPill ru;
        PlanPill en;
    } table[] = {
        {"free, three countries", plan(PlanKind::free), 3,
         {u(u"Тариф: бесплатно, 3 страны. Открыть тарифы"), u(u"Бесплатно · 3 страны"), Tone::free},
         {QStringLiteral("Plan: free, 3 countries. Open plans"), u(u"Free · 3 countries"), Tone::free}},
        {"free, one country", plan(PlanKind::free), 1,
         {u(u"Тариф: бесплатно, 1 страна. Открыть тарифы"), u(u"Бесплатно · 1 страна"), Tone::free},
         {QStringLiteral("Plan: free, 1 country. Open plans"), u(u"Free · 1 country"), Tone::free}},
        {"ending in under a day, whatever the days say", plan(PlanKind::paid, QStringLiteral("PRO"), 1, 5 * kHour, true), 1,
         {u(u"Тариф: PRO, осталось меньше дня. Продлить"), u(u"Осталось меньше дня"), Tone::expiring},
         {QStringLiteral("Plan: PRO, less than a day left. Renew"), QStringLiteral("Less than a day left"), Tone::expiring}},
        {"ending in three days", plan(PlanKind::trial, QStringLiteral("Trial"), 3, 60 * kHour, true), 1,
         {u(u"Тариф: Trial, осталось 3 дня. Продлить"), u(u"Осталось 3 дня"), Tone::expiring},
         {QStringLiteral("Plan: Trial, 3 days left. Renew"), QStringLiteral("3 days left"), Tone::expiring}},
        {"ending without days", plan(PlanKind::trial, QStringLiteral("Trial"), {}, {}, true), 1,
         {u(u"Тариф: Trial. Продлить"), u(u"Осталось меньше дня"), Tone::expiring},
         {QStringLiteral("Plan: Trial. Renew"), QStringLiteral("Less than a day left"), Tone::expiring}},
        {"21 days", plan(PlanKind::paid, QStringLiteral("PRO"), 21, 21 * 24 * kHour), 1,
         {u(u"Тариф: PRO, остался 21 день"), u(u"PRO · 21 день"), Tone::plain},
         {QStringLiteral("Plan: PRO, 21 days left"), u(u"PRO · 21 days"), Tone::plain}},
        {"0 days: the title alone", plan(PlanKind::paid, QStringLiteral("PRO"), 0, -kHour), 1,
         {u(u"Тариф: PRO"), QStringLiteral("PRO"), Tone::plain}, {QStringLiteral("Plan: PRO"), QStringLiteral("PRO"), Tone::plain}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(planPillFor(row.plan, row.open, kNow, *ru), row.ru) << row.name;
        EXPECT_EQ(planPillFor(row.plan, row.open, kNow, *en), row.en) << row.name;
    }
    EXPECT_EQ(planPillFor(plan(PlanKind::none), 3, kNow, *ru), std::nullopt);
    EXPECT_EQ(planPillFor(plan(PlanKind::inactive), 3, kNow, *ru), std::nullopt);
}

TEST(PlanPill, ChipWidthInTheHeader) {
    EXPECT_DOUBLE_EQ(headerPlanChipMaxWidth(354), 180);
    EXPECT_DOUBLE_EQ(headerPlanChipMaxWidth(40), 0);
    EXPECT_TRUE(std::isinf(headerPlanChipMaxWidth(std::numeric_limits<qreal>::infinity())));
}

TEST(PlanPanels, UnlockTitle) {
    const struct {
        int n;
        const char16_t* ru;
        const char* en;
    } table[] = {
        {1, u"Открыть ещё 1 страну", "Unlock 1 more country"},   {2, u"Открыть ещё 2 страны", "Unlock 2 more countries"},
        {5, u"Открыть ещё 5 стран", "Unlock 5 more countries"},   {11, u"Открыть ещё 11 стран", "Unlock 11 more countries"},
        {21, u"Открыть ещё 21 страну", "Unlock 21 more countries"}, {22, u"Открыть ещё 22 страны", "Unlock 22 more countries"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(freeUnlockTexts(row.n, *ru).title, u(row.ru)) << row.n;
        EXPECT_EQ(freeUnlockTexts(row.n, *en).title, QString::fromUtf8(row.en)) << row.n;
    }
    EXPECT_EQ(freeUnlockTexts(2, *en).label, QStringLiteral("Unlock 2 more countries. All countries come with a paid plan"));
    EXPECT_FALSE(freeUnlockShown(0));
    EXPECT_TRUE(freeUnlockShown(1));
}

TEST(PlanPanels, ExpiringPanel) {
    const PlanStatus ending = plan(PlanKind::paid, QStringLiteral("PRO"), 2, 40 * kHour, true);
    EXPECT_TRUE(expiringPanelShown(ending));
    EXPECT_FALSE(expiringPanelShown(plan(PlanKind::paid, QStringLiteral("PRO"), 2, {}, true))) << "no expiry date";
    EXPECT_FALSE(expiringPanelShown(plan(PlanKind::paid, QStringLiteral("PRO"), 2, 40 * kHour, false)));
    const ExpiringPlanTexts t = expiringPlanTexts(ending, *en);
    EXPECT_EQ(t.title, QStringLiteral("Your subscription ends on ") + en->monthDay(ending.expiresAt->toLocalTime()));
    EXPECT_EQ(t.buttonLabel, QStringLiteral("Renew"));
    EXPECT_EQ(t.buttonSemanticLabel, QStringLiteral("Renew subscription"));
    EXPECT_EQ(expiringPlanTexts(ending, *ru).renewText, u(u"Продлите — всё останется как есть"));
}

TEST(HeroChoice, OnboardingList) {
    const QList<HeroImage> set = heroImageSet();
    ASSERT_EQ(set.size(), 6);
    const QString fallback = QStringLiteral("assets/west-hat-01.jpg");
    const struct {
        const char* name;
        qint64 launch;
        qreal width;
        bool preferWidest;
        const char* path;
    } table[] = {
        {"counter 7 takes index 1", 7, 400, true, "assets/west-rider-02.jpg"},
        {"as wide as the picture keeps it", 7, 540, true, "assets/west-rider-02.jpg"},
        {"wider than the picture takes the widest", 7, 600, true, "assets/west-rider-01.jpg"},
        {"without the preference the pick stays", 7, 600, false, "assets/west-rider-02.jpg"},
        {"first launch takes the first", 0, 300, true, "assets/west-rider-01.jpg"},
        {"a negative counter wraps", -1, 300, true, "assets/west-revolver-02.jpg"},
        {"a width that is not a number matches nothing", 7, std::nan(""), true, "assets/west-hat-01.jpg"},
    };
    for (const auto& row : table)
        EXPECT_EQ(chooseHeroImage(set, fallback, Brightness::dark, row.width, row.launch, row.preferWidest).path,
                  QString::fromLatin1(row.path))
            << row.name;

    EXPECT_EQ(chooseHeroImage({}, fallback, Brightness::light, 400, 3), (HeroImage{fallback, 0}));
    const QList<HeroImage> ranged = {{QStringLiteral("a"), 100, true, false},
                                     {QStringLiteral("b"), 100, true, true, 0, 500},
                                     {QStringLiteral("c"), 100, true, true, 500}};
    EXPECT_EQ(chooseHeroImage(ranged, fallback, Brightness::dark, 499, 0, false).path, QStringLiteral("b"));
    EXPECT_EQ(chooseHeroImage(ranged, fallback, Brightness::dark, 500, 0, false).path, QStringLiteral("c"));
    EXPECT_EQ(chooseHeroImage(ranged, fallback, Brightness::light, 499, 1, false).path, QStringLiteral("b"));
    EXPECT_EQ(chooseHeroImage(ranged, fallback, Brightness::light, 499, 0, true).path, QStringLiteral("a"))
        << "among equal widths the earlier wins";
}

TEST(HeroChoice, HomeList) {
    const ThemeTokens& dark = *themeTokensFor(Brightness::dark);
    EXPECT_EQ(heroImageFor(dark, 700, 8), (HeroImage{QStringLiteral("assets/kelvo-11.png"), 736}));
    EXPECT_EQ(heroImageFor(dark, 900, 8), (HeroImage{QStringLiteral("assets/kelvo-hero-wide.png"), 1804}));
    EXPECT_EQ(pickHeroImage(*themeTokensFor(Brightness::light), 300, 1), QStringLiteral("assets/west-rider-02.jpg"));
}

TEST(HeroChoice, PhotosOff) {
    LookGuard guard;
    VnLook look;
    look.photo = false;
    setLookOverride(look);
    const ThemeTokens& tokens = *themeTokensFor(Brightness::dark);
    EXPECT_TRUE(homeHeroImages().isEmpty());
    EXPECT_TRUE(heroImageSet().isEmpty());
    EXPECT_EQ(chooseHeroImage({{QStringLiteral("a"), 100}}, QStringLiteral("fallback"), Brightness::dark, 300, 0).path,
              QString())
        << "no picture even with a default path";
    EXPECT_EQ(heroImageFor(tokens, 400, 3).path, QString());
    EXPECT_EQ(pickHeroImage(tokens, 400, 3), QString());
}

TEST(HeroChoice, PictureBox) {
    EXPECT_EQ(heroPictureSpan(1000, std::nullopt), (HeroSpan{0, 1000}));
    EXPECT_EQ(heroPictureSpan(1000, 100), (HeroSpan{-800, 1800}));
    EXPECT_EQ(heroPictureSpan(1000, 700), (HeroSpan{0, 1400}));

    // Covering a 400 × 800 box with a 736 × 920 picture a little above the centre.
    const QRectF r = coverRect(QSizeF(400, 800), QSizeF(736, 920), 0, -0.4);
    EXPECT_DOUBLE_EQ(r.height(), 800);
    EXPECT_DOUBLE_EQ(r.width(), 640);
    EXPECT_DOUBLE_EQ(r.x(), -120);
    EXPECT_DOUBLE_EQ(r.y(), 0);
    const QRectF tall = coverRect(QSizeF(1000, 400), QSizeF(100, 100), 0, -0.4);
    EXPECT_DOUBLE_EQ(tall.y(), -600 * 0.3) << "0.3 of the overhang goes above";
}
