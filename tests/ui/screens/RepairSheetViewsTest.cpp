// The repair sheet's views: the step rows per stage, the message of each end, the free-plan offer's
// figures, the sheet's height, and the sheet's content closing itself once.
#include "connect/HomeController.h"
#include "health/repair/HomeRepair.h"
#include "i18n/UiStrings.h"
#include "ui/screens/home/RepairPanelModel.h"
#include "ui/screens/home/RepairViewRules.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const auto ru = [] { return stringsForLocale(VnLang::ru); };

FixProgress at(FixStage stage, int step = 0, int steps = 0, std::optional<QString> detail = std::nullopt) {
    return FixProgress{stage, step, steps, std::move(detail), std::nullopt};
}

FixProgress ended(FixResult result, std::optional<QString> detail = std::nullopt) {
    return FixProgress{FixStage::result, 0, 0, std::move(detail), result};
}

using S = VnFixStepState;

}  // namespace

TEST(RepairSheetViews, StepRowsFollowTheStage) {
    struct Case {
        const char* what;
        std::optional<FixProgress> progress;
        S one, two, three;
        QString oneText;
        QString twoLine;
        int total;
        QString threeLine;
    };
    const Case cases[] = {
        {"no progress counts as the first check", std::nullopt, S::running, S::pending, S::pending, "Проверяю связь", "",
         0, ""},
        {"checking", at(FixStage::checking), S::running, S::pending, S::pending, "Проверяю связь", "", 0, ""},
        {"measuring with nothing to count shows no counter", at(FixStage::measuring, 0, 0), S::done, S::running,
         S::pending, "Проверил связь — сайты не открываются", "", 0, ""},
        {"measuring 3 of 12", at(FixStage::measuring, 3, 12), S::done, S::running, S::pending,
         "Проверил связь — сайты не открываются", "", 12, ""},
        {"reconnecting", at(FixStage::reconnecting), S::done, S::running, S::pending,
         "Проверил связь — сайты не открываются", "Переподключаю…", 0, ""},
        {"switching without a name has no line", at(FixStage::switching), S::done, S::done, S::running,
         "Проверил связь — сайты не открываются", "", 0, ""},
        {"switching to a named entry", at(FixStage::switching, 0, 0, QStringLiteral("Германия")), S::done, S::done,
         S::running, "Проверил связь — сайты не открываются", "", 0, "Пробую: Германия"},
    };
    for (const Case& c : cases) {
        const auto rows = fixProgressSteps(c.progress, *ru());
        EXPECT_EQ(rows[0].state, c.one) << c.what;
        EXPECT_EQ(rows[1].state, c.two) << c.what;
        EXPECT_EQ(rows[2].state, c.three) << c.what;
        EXPECT_EQ(rows[0].text, c.oneText) << c.what;
        EXPECT_EQ(rows[1].line.value_or(QString()), c.twoLine) << c.what;
        EXPECT_EQ(rows[1].total.value_or(0), c.total) << c.what;
        EXPECT_EQ(rows[2].line.value_or(QString()), c.threeLine) << c.what;
    }
    const auto rows = fixProgressSteps(at(FixStage::measuring, 3, 12), *ru());
    EXPECT_EQ(rows[1].counted, 3);
    EXPECT_EQ(ru()->countryCheckProgress(*rows[1].counted, *rows[1].total), QStringLiteral("Проверено 3 из 12"));
}

TEST(RepairSheetViews, EachEndHasItsMessage) {
    struct Case {
        FixResult result;
        std::optional<QString> detail;
        std::optional<VnFixTone> tone;
        QString title;
        QString text;
        QString action;
    };
    const QString didNotHelp = QStringLiteral("Не помогло? Написать нам");
    const QString fine = QStringLiteral("Связь в порядке: сайты и видео открываются.");
    const Case cases[] = {
        {FixResult::works, std::nullopt, VnFixTone::ok, "Всё работает", fine, didNotHelp},
        {FixResult::worksSlow, std::nullopt, VnFixTone::warn, "Работает, но медленно",
         "Сайты открываются, но скорость сейчас низкая. Попробуйте другую страну.", didNotHelp},
        {FixResult::reconnected, std::nullopt, VnFixTone::ok, "Готово — всё работает",
         "Переподключил. Сайты и видео открываются.", didNotHelp},
        {FixResult::switched, QStringLiteral("Польша"), VnFixTone::ok, "Готово — всё работает",
         "Переключил — теперь Польша. Сайты и видео открываются.", didNotHelp},
        // Without the entry's name the message would read "теперь ." — the plain works body instead.
        {FixResult::switched, std::nullopt, VnFixTone::ok, "Готово — всё работает", fine, didNotHelp},
        {FixResult::switched, QStringLiteral("  "), VnFixTone::ok, "Готово — всё работает", fine, didNotHelp},
        {FixResult::allDead, std::nullopt, VnFixTone::danger, "Не получилось починить",
         "Ни одна страна сейчас не открывает сайты. Смените сеть (Wi‑Fi ↔ мобильный интернет) или напишите нам.",
         "Написать нам"},
        {FixResult::noNetwork, std::nullopt, VnFixTone::warn, "Нет интернета",
         "Устройство сейчас не в сети. Проверьте Wi‑Fi или мобильный интернет.", ""},
        {FixResult::foreignProfile, std::nullopt, VnFixTone::danger, "Не получилось починить",
         "Не открывается — выберите другую страну", ""},
        {FixResult::offerLimit, std::nullopt, std::nullopt, "", "", ""},
        {FixResult::cancelled, std::nullopt, std::nullopt, "", "", ""},
        {FixResult::freeUpsell, std::nullopt, std::nullopt, "", "", ""},
    };
    for (const Case& c : cases) {
        const auto m = fixResultMessage(c.result, c.detail, *ru());
        const QString what = memberName(c.result) + QStringLiteral(" ") + c.detail.value_or(QStringLiteral("-"));
        ASSERT_EQ(m.has_value(), c.tone.has_value()) << qPrintable(what);
        if (!m) continue;
        EXPECT_EQ(m->tone, *c.tone) << qPrintable(what);
        EXPECT_EQ(m->title, c.title) << qPrintable(what);
        EXPECT_EQ(m->text, c.text) << qPrintable(what);
        EXPECT_EQ(m->actionLabel.value_or(QString()), c.action) << qPrintable(what);
    }
}

TEST(RepairSheetViews, UpsellCountsTheLockedCountries) {
    const auto locked = [](const char* title, const char* code, const char* plan) {
        return UpsellCountry{QString::fromUtf8(title), QString::fromLatin1(code), true, QString::fromLatin1(plan)};
    };
    const auto usable = [](const char* title) { return UpsellCountry{QString::fromUtf8(title), std::nullopt, false, {}}; };

    FreeUpsellInput nine{{usable("Финляндия")}, 9};
    const char* codes[] = {"de", "nl", "fr", "pl", "se", "us", "gb", "jp", "ca"};
    for (const char* code : codes) nine.countries << locked(code, code, "PRO");
    const auto f = freeUpsellFigures(nine, std::nullopt, *ru());
    EXPECT_EQ(f.count, 9);
    EXPECT_EQ(f.flags.size(), 6);
    EXPECT_EQ(f.planLabel, QStringLiteral("PRO"));
    // The only usable country names the failing one when the run gave no name.
    EXPECT_EQ(f.countryName, QStringLiteral("Финляндия"));
    EXPECT_EQ(f.message, QStringLiteral("Финляндия: сайты сейчас не открываются. В PRO ещё 9 стран — приложение само "
                                        "выберет ту, где всё работает."));
    EXPECT_EQ(f.flagsLabel, QStringLiteral("В PRO: de, nl, fr, pl, se, us"));

    // Every locked server belongs to a country that is usable too: the count is the countries they
    // form, and there is no row of flags.
    const FreeUpsellInput attached{{usable("Германия"), usable("Польша")}, 2};
    const auto a = freeUpsellFigures(attached, QStringLiteral("Нидерланды"), *ru());
    EXPECT_EQ(a.count, 2);
    EXPECT_TRUE(a.flags.isEmpty());
    EXPECT_TRUE(a.flagsLabel.isEmpty());
    EXPECT_FALSE(a.planLabel);
    EXPECT_EQ(a.message, QStringLiteral("Нидерланды: сайты сейчас не открываются. В платном тарифе ещё 2 страны — "
                                        "приложение само выберет ту, где всё работает."));

    // Two plan labels: no single plan; two usable countries: no name of the failing one.
    const FreeUpsellInput mixed{{usable("Германия"), usable("Польша"), locked("Япония", "jp", "PRO"),
                                 locked("США", "us", "MAX")},
                                2};
    const auto m = freeUpsellFigures(mixed, std::nullopt, *ru());
    EXPECT_FALSE(m.planLabel);
    EXPECT_FALSE(m.countryName);
    EXPECT_EQ(m.flagsLabel, QStringLiteral("В платном тарифе: Япония, США"));
    EXPECT_TRUE(m.message.startsWith(QStringLiteral("Сайты сейчас не открываются. В платном тарифе ещё 2 страны")));
}

TEST(RepairSheetViews, SheetHeightFitsTheScreen) {
    EXPECT_EQ(repairPanelHeight(true, 900, 0), 494);
    EXPECT_EQ(repairPanelHeight(false, 900, 0), 430);
    EXPECT_EQ(repairPanelHeight(true, 420, 30), 390);
    EXPECT_EQ(repairPanelHeight(false, 20, 30), 0);
    EXPECT_EQ(repairViewHeight(430, 34), 430 - 29 - 34);
    EXPECT_EQ(repairViewHeight(40, 34), 0);
}

namespace {

// The repair's published progress, as the controller's repair slot holds it.
class FakeRepairSlot : public RepairProgressSlot {
public:
    void publish(std::optional<FixProgress> p) { fixProgress_.set(std::move(p)); }
};

struct PanelRig {
    std::shared_ptr<FakeRepairSlot> slot = std::make_shared<FakeRepairSlot>();
    int cancels = 0;
    int routeCloses = 0;
    int supportOpens = 0;
    int planOpens = 0;
    QList<double> heights;
    std::unique_ptr<RepairPanelModel> model;

    explicit PanelRig(std::optional<FixProgress> start) {
        slot->publish(std::move(start));
        RepairPanelModel::Links links;
        // The real cancel publishes the cancelled end of the running progress.
        links.cancel = [this] {
            ++cancels;
            const auto p = slot->progress();
            if (p && p->stage != FixStage::result) slot->publish(p->withResult(FixResult::cancelled));
        };
        links.closeRoute = [this] { ++routeCloses; };
        links.openSupport = [this] { ++supportOpens; };
        links.openPlans = [this] { ++planOpens; };
        links.storeHeight = [this](double h) { heights << h; };
        links.strings = ru;
        model = std::make_unique<RepairPanelModel>(slot, std::move(links));
    }
};

}  // namespace

TEST(RepairSheetViews, CancelClosesTheSheetOnceByItself) {
    PanelRig rig(at(FixStage::measuring, 2, 8));
    EXPECT_EQ(rig.model->view(), QStringLiteral("progress"));
    rig.model->cancel();
    EXPECT_EQ(rig.cancels, 1);
    EXPECT_EQ(rig.routeCloses, 1);
    EXPECT_TRUE(rig.model->closed());
    // Closed by itself: a waiting answer is not the person's to release.
    EXPECT_TRUE(rig.model->closedItself());
    EXPECT_TRUE(rig.model->message().isEmpty());
    rig.model->cancel();
    rig.model->closeOnce();
    EXPECT_EQ(rig.cancels, 1);
    EXPECT_EQ(rig.routeCloses, 1);
}

TEST(RepairSheetViews, EndsCloseTheSheetOnlyWhenTheyShowNothing) {
    struct Case {
        const char* what;
        std::optional<FixProgress> start;
        std::optional<FixProgress> then;
        bool closes;
        const char* view;
    };
    const Case cases[] = {
        {"a run that works stays open", at(FixStage::checking), ended(FixResult::works), false, "result"},
        {"the limit offer takes over", at(FixStage::switching), ended(FixResult::offerLimit), true, "result"},
        {"cancelled before the sheet's first frame", ended(FixResult::cancelled), std::nullopt, true, "result"},
        {"the free plan's offer stays open", at(FixStage::measuring), ended(FixResult::freeUpsell), false, "upsell"},
    };
    for (const Case& c : cases) {
        PanelRig rig(c.start);
        rig.model->checkEnded();
        if (c.then) rig.slot->publish(c.then);
        EXPECT_EQ(rig.routeCloses, c.closes ? 1 : 0) << c.what;
        EXPECT_EQ(rig.model->closedItself(), c.closes) << c.what;
        EXPECT_EQ(rig.model->view(), QString::fromLatin1(c.view)) << c.what;
    }
}

TEST(RepairSheetViews, ButtonsCloseOnceAndThenLeadOn) {
    PanelRig works(ended(FixResult::works));
    EXPECT_EQ(works.model->message().value(QStringLiteral("action")).toString(),
              QStringLiteral("Не помогло? Написать нам"));
    works.model->resultAction();
    works.model->resultAction();
    works.model->closeOnce();
    EXPECT_EQ(works.routeCloses, 1);
    EXPECT_EQ(works.supportOpens, 1);
    EXPECT_FALSE(works.model->closedItself());

    PanelRig ok(ended(FixResult::noNetwork));
    ok.model->closeOnce();
    ok.model->closeOnce();
    EXPECT_EQ(ok.routeCloses, 1);
    EXPECT_EQ(ok.supportOpens, 0);

    PanelRig upsell(ended(FixResult::freeUpsell));
    upsell.model->openPlans();
    upsell.model->messageUs();
    EXPECT_EQ(upsell.routeCloses, 1);
    EXPECT_EQ(upsell.planOpens, 1);
    EXPECT_EQ(upsell.supportOpens, 0);
}

TEST(RepairSheetViews, HeightFollowsTheViewAndIsStoredWhenItChanges) {
    PanelRig rig(at(FixStage::checking));
    rig.model->setScreenHeight(900);
    rig.model->checkEnded();
    EXPECT_EQ(rig.heights, QList<double>{430});
    rig.slot->publish(at(FixStage::measuring, 1, 4));
    EXPECT_EQ(rig.heights, QList<double>{430});
    rig.slot->publish(ended(FixResult::freeUpsell));
    EXPECT_EQ(rig.heights, (QList<double>{430, 494}));
    EXPECT_EQ(rig.model->panelHeight(), 494);
    rig.model->setScreenHeight(400);
    EXPECT_EQ(rig.heights.last(), 400);
    rig.model->closeOnce();
    rig.model->setScreenHeight(300);
    EXPECT_EQ(rig.heights.last(), 400) << "a closed sheet stores nothing";
}
