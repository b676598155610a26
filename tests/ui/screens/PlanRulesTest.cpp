// The plan screens' rules without a window: the status card of every plan kind, the share of the
// period left, the free plan's country line, the paywall's options, photo and feature lines, the
// trial offer's sentences and timeline, and the two sheets' package choice and quota line.
#include "i18n/UiStrings.h"
#include "ui/screens/plan/PaywallRules.h"
#include "ui/screens/plan/PlanCardRules.h"
#include "ui/screens/plan/PlanSheetRules.h"
#include "ui/screens/plan/TrialOfferRules.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The static keeps the string table alive for the whole run, so the returned reference stays valid
// in whichever test asks for it; the lookup happens once, on the first call.
const UiStrings& ru() { static const auto s = stringsForLocale(VnLang::ru); return *s; }
const UiStrings& en() { static const auto s = stringsForLocale(VnLang::en); return *s; }

// One fixed instant stands in for the clock, so the expected dates can be written out: 10 days
// later is 11.06.2026, 30 days later 01.07.2026. The hour is noon UTC, so a shift to a zone less
// than twelve hours away leaves the calendar day as it is.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);

// Builds a session from its subscription alone; servers and referral keep their defaults. No
// secondsLeft leaves expiresAt unset, and a negative value puts the end before kNow. The title is
// filled in for the code "pro" and is a null string for other codes. An absent autoRenew is kept
// apart from false, because the card treats the two differently.
SessionData sessionWith(const QString& status, const QString& code, std::optional<qint64> secondsLeft,
                        std::optional<bool> autoRenew = std::nullopt) {
    SessionData s;
    s.subscription.status = status;
    s.subscription.planCode = code;
    s.subscription.planTitle = code == QLatin1String("pro") ? QStringLiteral("PRO") : QString();
    if (secondsLeft) s.subscription.expiresAt = kNow.addSecs(*secondsLeft);
    s.subscription.autoRenew = autoRenew;
    return s;
}

// Runs the two steps behind the card: the subscription becomes a PlanStatus, then status, session
// and locked list become the card. Both steps get the same kNow, so the date, the days note and
// the bar are measured from one moment. Without a session both steps receive nullopt.
PlanCardModel cardOf(const std::optional<SessionData>& session, const UiStrings& strings,
                     const QList<LockedServer>& locked = {}) {
    const PlanStatus plan = planStatusFromSubscription(
        session ? std::optional(session->subscription) : std::nullopt, kNow, strings);
    return planCardFor(plan, session, locked, kNow, strings);
}

// The defaults describe an open, ordinary server. A server can be marked as metered in two ways,
// by its pool name or by the flag, and the tests use both.
SessionServer server(const char* code, bool locked = false, const char* pool = "", bool metered = false) {
    SessionServer s;
    s.countryCode = QString::fromLatin1(code);
    s.locked = locked;
    s.pool = QString::fromLatin1(pool);
    s.metered = metered;
    return s;
}

// An entry of the separate locked list. Plan and reason stay empty unless given, which lets the
// country line tests reach the wording chosen when neither is known.
LockedServer lockedEntry(const char* cc, const char* plan = "", const char* reason = "", bool metered = false) {
    LockedServer s;
    s.cc = QString::fromLatin1(cc);
    s.plan = QString::fromLatin1(plan);
    s.reason = QString::fromLatin1(reason);
    s.metered = metered;
    return s;
}

// Seconds, to match the secondsLeft argument of sessionWith.
constexpr qint64 kDay = 86'400;

}  // namespace

// The rows cross the plan kind with the renewal flag and the time left. An expected nullopt means
// that the card must not have that part at all, which is stricter than having it empty.
TEST(PlanCard, EachKindGetsItsPillLineBarAndAction) {
    const QString june11 = QStringLiteral("11.06.2026");
    // One open and one locked country, both from the session, with no locked list passed. The
    // locked one is still counted, but it brings no plan name, so the line says "в платном тарифе
    // ещё 1" and not "в PRO".
    SessionData free = sessionWith("active", "free", std::nullopt);
    free.servers = {server("DE"), server("US", true)};
    // The pill, bar and action are flattened into optionals, so one row can state both their
    // content and their absence. A row without an action leaves both primary and actionLabel
    // empty.
    struct Case {
        const char* name;
        std::optional<SessionData> session;
        std::optional<QString> pillText, pillTone, text, progressTone;
        std::optional<bool> primary;
        std::optional<QString> actionLabel;
    };
    // The status outranks the date: "expired" with ten days still to run reads as ended on
    // 11.06.2026. With two days left, a paid plan turns to the warning tone when autoRenew is
    // explicitly false; when the flag is absent the bar stays "success" and the action stays
    // secondary. A trial with two days left warns as well.
    const Case cases[] = {
        {"no session", std::nullopt, {}, {}, QStringLiteral("Данные тарифа ещё не загрузились"), {}, {}, {}},
        {"not active", sessionWith("expired", "pro", 10 * kDay), {}, {}, "Закончилась " + june11, {}, true,
         QStringLiteral("Продлить подписку")},
        {"default status none, no date", sessionWith("none", "", std::nullopt), {}, {}, {}, {}, true,
         QStringLiteral("Продлить подписку")},
        {"free", free, QStringLiteral("Бесплатно"), QStringLiteral("neutral"),
         QStringLiteral("1 страна · в платном тарифе ещё 1"), {}, true, QStringLiteral("Открыть все страны")},
        {"trial with 2 days", sessionWith("active", "trial", 2 * kDay), QStringLiteral("Пробный"),
         QStringLiteral("neutral"), QStringLiteral("Всё открыто до 03.06.2026"), QStringLiteral("warning"), true,
         QStringLiteral("Оставить всё")},
        {"paid renewing", sessionWith("active", "pro", 10 * kDay, true), QStringLiteral("Активен"),
         QStringLiteral("ok"), "Продлится автоматически " + june11, QStringLiteral("success"), false,
         QStringLiteral("Управлять подпиской")},
        {"paid, auto_renew absent, 2 days", sessionWith("active", "pro", 2 * kDay), QStringLiteral("Активен"),
         QStringLiteral("ok"), QStringLiteral("Закончится 03.06.2026"), QStringLiteral("success"), false,
         QStringLiteral("Управлять подпиской")},
        {"paid not renewing, 2 days", sessionWith("active", "pro", 2 * kDay, false), QStringLiteral("Заканчивается"),
         QStringLiteral("warn"), QStringLiteral("Подписка закончится 03.06.2026"), QStringLiteral("warning"), true,
         QStringLiteral("Продлить подписку")},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        const PlanCardModel card = cardOf(c.session, ru());
        // Comparing optional with optional lets an absent pill match an expected nullopt and
        // avoids reading through an empty one. The bar and the action are compared in the same
        // way.
        EXPECT_EQ(card.pill ? std::optional(card.pill->text) : std::nullopt, c.pillText);
        EXPECT_EQ(card.pill ? std::optional(card.pill->tone) : std::nullopt, c.pillTone);
        EXPECT_EQ(card.text, c.text);
        EXPECT_EQ(card.progress ? std::optional(card.progress->tone) : std::nullopt, c.progressTone);
        EXPECT_EQ(card.action ? std::optional(card.action->primary) : std::nullopt, c.primary);
        EXPECT_EQ(card.action ? std::optional(card.action->label) : std::nullopt, c.actionLabel);
    }
    // The renewing plan's pill carries the tick; the manage action goes to the account page.
    const PlanCardModel renewing = cardOf(sessionWith("active", "pro", 10 * kDay, true), en());
    EXPECT_EQ(renewing.pill->icon, QStringLiteral("check"));
    EXPECT_EQ(renewing.action->target, PlanCardTarget::manage);
    EXPECT_EQ(*renewing.text, "Renews automatically on " + june11);
}

// Pins the boundary in seconds. 86,340 seconds is under a day and gets the special wording,
// exactly 86,400 already counts as 1 day, and 259,200 gives 3. The Russian rows also cover the
// change of verb and noun between 1 and 3.
TEST(PlanCard, DaysNoteTurnsToLessThanADayOnlyUnderFullDay) {
    const struct {
        qint64 secondsLeft;
        const char* ru;
        const char* en;
    } cases[] = {
        {kDay - 60, "Осталось меньше дня", "Less than a day left"},
        {kDay, "Остался 1 день", "1 day left"},
        {3 * kDay, "Осталось 3 дня", "3 days left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsLeft);
        const SessionData session = sessionWith("active", "pro", c.secondsLeft, true);
        EXPECT_EQ(cardOf(session, ru()).note, QString::fromUtf8(c.ru));
        EXPECT_EQ(cardOf(session, en()).note, QString::fromUtf8(c.en));
    }
    // An ended plan has neither bar nor note.
    const PlanCardModel ended = cardOf(sessionWith("expired", "pro", -kDay), en());
    // This plan ended a day before kNow. Both parts must be absent, not shown as zero days or an
    // empty bar.
    EXPECT_FALSE(ended.note);
    EXPECT_FALSE(ended.progress);
}

// The share is the time left divided by the length of the period, held between 0 and 1. With 10
// days left of a 20-day period that is 0.5.
TEST(PlanCard, PeriodFractionLeft) {
    const QDateTime end = kNow.addDays(10);
    // A start at or after the end gives a zero or negative length to divide by, so the period is
    // taken as 30 days, the same as with no start: 10 / 30. Five days before the start the raw
    // quotient is 10 / 5 = 2, held to 1. One day past the end it is negative, held to 0. An
    // invalid end gives 0 as well.
    const struct {
        const char* name;
        QDateTime expires;
        std::optional<QDateTime> start;
        QDateTime now;
        double value;
    } cases[] = {
        {"half of a known period", end, kNow.addDays(-10), kNow, 0.5},
        {"no start: 30 days", end, std::nullopt, kNow, 10.0 / 30},
        {"start after the end: 30 days", end, end.addDays(1), kNow, 10.0 / 30},
        {"start at the end: 30 days", end, end, kNow, 10.0 / 30},
        {"before the start: full", end, kNow.addDays(5), kNow, 1.0},
        {"past the end: empty", kNow.addDays(-1), kNow.addDays(-20), kNow, 0.0},
        {"no valid end: empty", QDateTime(), std::nullopt, kNow, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is there because 10 / 30 has no exact binary form.
        EXPECT_NEAR(periodFractionLeft(c.expires, c.start, c.now), c.value, 1e-9);
    }
}

// Checks the counting and the wording separately, so a failure shows which of the two went wrong.
// Countries are compared without regard to case, and a country open on one server is not offered
// again as locked.
TEST(PlanCard, FreeCountryLine) {
    const struct {
        const char* name;
        QList<SessionServer> servers;
        QList<LockedServer> locked;
        // Open countries, further countries on a paid plan, and the plan name to show. An empty
        // name selects the general "on a paid plan" wording.
        FreeCountryCounts counts;
        const char* ru;
        const char* en;
    } cases[] = {
        {"only metered servers count as one open country",
         {server("DE", false, "metered"), server("FI", false, "", true)}, {}, {1, 0, {}}, "1 страна", "1 country"},
        {"a locked country that is also open is open",
         {server("DE"), server("NL"), server("NL", true)}, {lockedEntry("nl", "pro")}, {2, 0, {}}, "2 страны",
         "2 countries"},
        {"one plan named", {server("DE")}, {lockedEntry("us", "pro"), lockedEntry("JP", "PRO")}, {1, 2, "PRO"},
         "1 страна · в PRO ещё 2", "1 country · 2 more in PRO"},
        {"two plan names: on a paid plan", {server("DE")}, {lockedEntry("US", "pro"), lockedEntry("JP", "max")},
         {1, 2, {}}, "1 страна · в платном тарифе ещё 2", "1 country · 2 more on a paid plan"},
        {"paid_required without a plan", {server("DE"), server("FR")}, {lockedEntry("US", "", "paid_required")},
         {2, 1, QStringLiteral("платном тарифе")}, "2 страны · в платном тарифе ещё 1",
         "2 countries · 1 more in a paid plan"},
        {"no plan and no reason: PRO", {server("DE")}, {lockedEntry("US")}, {1, 1, "PRO"},
         "1 страна · в PRO ещё 1", "1 country · 1 more in PRO"},
        {"metered locked entries are left out", {server("DE")}, {lockedEntry("US", "pro", "", true)}, {1, 0, {}},
         "1 страна", "1 country"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Russian strings are passed to the count because the plan name it returns can itself be a
        // translated phrase.
        const FreeCountryCounts counts = freeCountryCounts(c.servers, c.locked, ru());
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(freeCountryLine(counts, ru()), QString::fromUtf8(c.ru));
        // The counts are taken afresh with the English strings. Reusing the Russian ones would put
        // "платном тарифе" into the English line in the paid_required row.
        EXPECT_EQ(freeCountryLine(freeCountryCounts(c.servers, c.locked, en()), en()), QString::fromUtf8(c.en));
    }
}

// The limit itself is included: with a label of 100, a width of 248 is enough and 247 is not.
TEST(PlanCard, CompactActionStandsBesideFromLabelPlus148) {
    EXPECT_TRUE(compactActionBeside(100 + 148, 100));
    EXPECT_FALSE(compactActionBeside(100 + 147, 100));
}

TEST(Paywall, OptionsAndThePreselectedOne) {
    // The last field, the payment address, stays empty because it plays no part in labels, prices
    // or the preselection.
    const auto offer = [](const char* code, const char* price, const char* perMonth, const char* title = "") {
        return PlanOffer{QString::fromLatin1(code), QString::fromUtf8(price), QString::fromUtf8(perMonth),
                         QString::fromUtf8(title), std::nullopt};
    };
    // The four offers cover the label and price choices. A per-month price takes the main place
    // and moves the full price to second. A title becomes the label, the codes month and year have
    // translated labels, and an unknown code without a title is shown as it is.
    const QList<PaywallOption> options = paywallOptions(
        {offer("month", "299 ₽", ""), offer("year", "2990 ₽", "249 ₽/мес"), offer("family", "499 ₽", "499 ₽", "Семья"),
         offer("x", "", "99 ₽")},
        ru());
    // An assertion, because the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options[0].label, QStringLiteral("Месяц"));
    EXPECT_EQ(options[0].price, QStringLiteral("299 ₽"));
    EXPECT_FALSE(options[0].secondaryPrice);  // one price only
    EXPECT_EQ(options[1].label, QStringLiteral("Год"));
    EXPECT_EQ(options[1].price, QStringLiteral("249 ₽/мес"));
    EXPECT_EQ(options[1].secondaryPrice, QStringLiteral("2990 ₽"));
    EXPECT_EQ(options[2].label, QStringLiteral("Семья"));
    EXPECT_FALSE(options[2].secondaryPrice);  // the same text twice
    EXPECT_EQ(options[3].label, QStringLiteral("x"));

    // A choice holds as long as its code is still in the list. Otherwise the year is taken
    // wherever it stands, then the first option. options.mid(2) leaves family and x, so the result
    // there is family.
    const struct {
        const char* name;
        std::optional<QString> chosen;
        QList<PaywallOption> options;
        std::optional<QString> current;
    } cases[] = {
        {"year preselected though second", std::nullopt, options, "year"},
        {"a chosen month stays", QStringLiteral("month"), options, "month"},
        {"a vanished choice falls back to year", QStringLiteral("weekly"), options, "year"},
        {"without year the first", QStringLiteral("weekly"), options.mid(2), "family"},
        {"no options, none", QStringLiteral("month"), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty when there are no options, even if a choice was made earlier, so it is tested
        // before its code is read.
        const auto current = paywallDefaultOption(c.options, c.chosen);
        EXPECT_EQ(current ? std::optional(current->code) : std::nullopt, c.current);
    }
}

// From 700 to 900 the photo gains 100 for 200 of window. Carried down at that rate, a window of
// 600 would give 150, so the expected 159 shows the lower bound at work.
TEST(Paywall, PhotoHeightAndHeadlineGap) {
    for (const auto& [window, photo] : {std::pair{600.0, 159.0}, {700.0, 200.0}, {900.0, 300.0}})
        EXPECT_EQ(paywallPhotoHeight(window, 0, 0), photo) << window;
    // The lower bound follows the top inset; the bottom inset takes from the window.
    EXPECT_EQ(paywallPhotoHeight(600, 30, 0), 189);
    // 800 less the bottom inset of 100 gives the same photo as a plain window of 700. In the check
    // before, the top inset of 30 raises the bound from 159 to 189.
    EXPECT_EQ(paywallPhotoHeight(800, 0, 100), 200);
    // With no inset both checks come to the photo height less 147: 300 gives 153, and the lowest
    // photo of 159 still leaves 12 above the headline.
    EXPECT_EQ(paywallHeadlineGap(300, 0), 153);
    EXPECT_EQ(paywallHeadlineGap(159, 0), 12);
}

TEST(Paywall, FeatureLinesAndActiveChip) {
    SessionData session;
    // DE and de are one country and the locked FI counts too, since the paywall lists what a paid
    // plan opens. NL and US are metered, one by pool and one by flag, and are left out, which
    // makes 2.
    session.servers = {server("DE"), server("de"), server("FI", true), server("NL", false, "metered"),
                       server("US", false, "", true)};
    EXPECT_EQ(paywallCountriesLine(session, ru()), QStringLiteral("Все 2 страны"));
    EXPECT_EQ(paywallCountriesLine(session, en()), QStringLiteral("All 2 countries"));
    // Two servers of one country, one open and one locked, count as a single country. A total of
    // one is not worth stating, so the line drops the number, as it does without a session.
    session.servers = {server("DE"), server("DE", true)};
    EXPECT_EQ(paywallCountriesLine(session, ru()), QStringLiteral("Все страны"));
    EXPECT_EQ(paywallCountriesLine(std::nullopt, en()), QStringLiteral("Every country"));

    // An unknown limit gets a general sentence instead of a number. The checks with 5 and 1 cover
    // the plural and the singular noun.
    EXPECT_EQ(paywallDevicesLine(std::nullopt, ru()), QStringLiteral("Несколько устройств на одном аккаунте"));
    EXPECT_EQ(paywallDevicesLine(5, ru()), QStringLiteral("До 5 устройств на одном аккаунте"));
    EXPECT_EQ(paywallDevicesLine(1, en()), QStringLiteral("Up to 1 device on one account"));

    // The chip needs both a paid plan and an end date. Taking the date away removes it, and a free
    // plan with a date does not get it.
    PlanStatus paid;
    paid.kind = PlanKind::paid;
    paid.expiresAt = kNow.addDays(30);
    EXPECT_EQ(paywallActiveChip(paid, en()), QStringLiteral("PRO active until 01.07.2026"));
    paid.expiresAt.reset();
    EXPECT_FALSE(paywallActiveChip(paid, en()));
    PlanStatus free;
    free.kind = PlanKind::free;
    free.expiresAt = kNow.addDays(30);
    EXPECT_FALSE(paywallActiveChip(free, en()));
}

// The lambda's arguments are the ordinary countries, the device limit, the days left and the free
// countries kept afterwards.
TEST(TrialOffer, BodySentences) {
    const auto offer = [](qint64 countries, qint64 devices, int days, qint64 free) {
        TrialOffer o;
        o.ordinaryCountries = countries;
        o.deviceLimit = devices;
        o.daysLeft = days;
        o.freeCountryCount = free;
        return o;
    };
    // One country with no device limit is not listed, and zero free countries turns the second
    // sentence into a plain end of trial. The numbers also exercise the Russian plurals: 12 takes
    // "стран" although it ends in 2, 1 after "до" takes "устройства", and 2 and 5 days differ. A
    // single free country is written as a word.
    const struct {
        TrialOffer offer;
        const char* ru;
        const char* en;
    } cases[] = {
        {offer(1, 0, 3, 0), "Сейчас у вас открыто всё. Через 3 дня пробный период закончится.",
         "Right now everything is open. The trial ends in 3 days."},
        {offer(12, 5, 2, 1),
         "Сейчас у вас открыто всё: 12 стран и до 5 устройств. Через 2 дня останется одна бесплатная страна.",
         "Right now everything is open: 12 countries and up to 5 devices. In 2 days you'll keep one free country."},
        {offer(3, 1, 5, 5),
         "Сейчас у вас открыто всё: 3 страны и до 1 устройства. Через 5 дней останется 5 бесплатных стран.",
         "Right now everything is open: 3 countries and up to 1 device. In 5 days you'll keep 5 free countries."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trialOfferBody(c.offer, ru()), QString::fromUtf8(c.ru));
        EXPECT_EQ(trialOfferBody(c.offer, en()), QString::fromUtf8(c.en));
    }
    // Chinese sentences meet without a blank after the ideographic full stop.
    for (VnLang lang : {VnLang::zhHans, VnLang::zhHant}) {
        // These values give a body of more than one sentence, so there is a join to look at.
        const QString body = trialOfferBody(offer(3, 2, 3, 0), *stringsForLocale(lang));
        EXPECT_FALSE(body.contains(QStringLiteral("。 "))) << body.toStdString();
        // Without this check the one above would also pass for a text that has no ideographic full
        // stop at all.
        EXPECT_TRUE(body.contains(QStringLiteral("。"))) << body.toStdString();
    }
}

TEST(TrialOffer, Timeline) {
    TrialOffer offer;
    offer.daysLeft = 3;
    // The reminder falls one day before the end, so with 3 days left its line says 2.
    offer.reminder = true;
    // Joins both halves of a line so that a whole timeline compares as one list; the key, tone and
    // done mark are checked apart.
    const auto heads = [](const QList<OfferLineText>& lines) {
        QStringList out;
        for (const OfferLineText& l : lines) out << l.head + QStringLiteral(" — ") + l.tail;
        return out;
    };
    QList<OfferLineText> lines = trialOfferTimeline(offer, ru());
    EXPECT_EQ(heads(lines), (QStringList{"Сегодня — всё открыто", "Через 2 дня — напомним",
                                         "Через 3 дня — пробный период закончится"}));
    EXPECT_TRUE(lines[0].done);
    EXPECT_EQ(lines[1].key, QStringLiteral("vn-offer-remind"));
    EXPECT_EQ(lines[1].tone, QStringLiteral("tertiary"));

    // Without the reminder the middle line goes and the last keeps its day. One free country with
    // a known name is named; otherwise the number is given.
    offer.reminder = false;
    offer.freeCountryCount = 1;
    offer.singleFreeCountryName = QStringLiteral("Germany");
    EXPECT_EQ(heads(trialOfferTimeline(offer, en())),
              (QStringList{"Today — everything is open", "In 3 days — you keep Germany"}));
    offer.singleFreeCountryName.reset();
    offer.freeCountryCount = 4;
    EXPECT_EQ(heads(trialOfferTimeline(offer, en())).last(), QStringLiteral("In 3 days — you keep 4 free countries"));
    // Four takes the plural verb and "страны" in Russian, unlike the five in the body test, which
    // takes "останется" and "стран".
    EXPECT_EQ(heads(trialOfferTimeline(offer, ru())).last(), QStringLiteral("Через 3 дня — останутся 4 бесплатные страны"));

    // The results are 407, 321 and 0. A tall window starts from 470, a low one from its own
    // height. The bottom deduction is 34 without an inset and 50 with an inset of 40. In the last
    // check 50 - 29 - 34 is -13, which is held at 0 because a height can't be negative.
    EXPECT_EQ(trialOfferSheetHeight(880, 0, 0), 470 - 29 - 34);
    EXPECT_EQ(trialOfferSheetHeight(400, 0, 40), 400 - 29 - 50);
    EXPECT_EQ(trialOfferSheetHeight(50, 0, 0), 0);
}

TEST(PlanSheets, TopUpPackageChoiceAndPayLabel) {
    TopUpOffer offer;
    // Id, gigabytes and price. The second package has no price, which the pay label checks further
    // down rely on.
    offer.packages = {{QStringLiteral("p5"), 5, QStringLiteral("149 ₽")}, {QStringLiteral("p10"), 10, QString()}};
    offer.defaultId = QStringLiteral("p10");
    EXPECT_EQ(topUpDefaultPackage(offer)->id, QStringLiteral("p10"));
    offer.defaultId = QStringLiteral("gone");
    EXPECT_EQ(topUpDefaultPackage(offer)->id, QStringLiteral("p5"));  // no match: the first
    EXPECT_EQ(topUpSelectedPackage(offer, QStringLiteral("p10"))->id, QStringLiteral("p10"));
    // The fallback has two stages: p25 is not offered, so the default is asked for, and as "gone"
    // is not offered either, the first package is taken.
    EXPECT_EQ(topUpSelectedPackage(offer, QStringLiteral("p25"))->id, QStringLiteral("p5"));  // vanished
    // With no packages there is nothing to fall back to, so the result is empty and callers have
    // to test it before use.
    EXPECT_FALSE(topUpDefaultPackage(TopUpOffer{}));

    // The price follows a separating dot. Without a price the dot goes too, so the label does not
    // end in a dangling mark.
    EXPECT_EQ(topUpPayLabel(offer.packages[0], ru()), QStringLiteral("Оплатить картой РФ · 149 ₽"));
    EXPECT_EQ(topUpPayLabel(offer.packages[1], ru()), QStringLiteral("Оплатить картой РФ"));
    EXPECT_EQ(topUpPayLabel(offer.packages[1], en()), QStringLiteral("Pay with a Russian card"));
}

// Gigabytes are counted in units of 2^30 bytes, and the decimal mark follows the language: 1,5 in
// Russian and 1.5 in English. The flag adds the top-up sentence between the quota and the regular
// countries.
TEST(PlanSheets, LimitQuotaLine) {
    const qint64 gb15 = 1'610'612'736;  // 1.5 × 2^30
    EXPECT_EQ(limitInfoQuotaLine(gb15, false, ru()),
              QStringLiteral("В тарифе — 1,5 ГБ на все ваши устройства до конца оплаченного периода. Обычные страны "
                             "без лимита, пока активна подписка."));
    EXPECT_EQ(limitInfoQuotaLine(gb15, true, en()),
              QStringLiteral("Your plan includes 1.5 GB for all your devices until the end of the paid period. Need "
                             "more — you can top up: purchased gigabytes do not expire. Regular countries have no "
                             "limit while your subscription is active."));
    // A zero limit is still stated as "0 GB", without decimals, and does not drop the sentence.
    EXPECT_EQ(limitInfoQuotaLine(0, false, en()),
              QStringLiteral("Your plan includes 0 GB for all your devices until the end of the paid period. Regular "
                             "countries have no limit while your subscription is active."));
}
