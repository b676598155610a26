#include "ui/screens/home/RepairViewRules.h"

#include "i18n/UiStrings.h"

#include <QStringList>
#include <algorithm>

namespace vornak {

std::array<FixStepRow, 3> fixProgressSteps(const std::optional<FixProgress>& progress, const UiStrings& s) {
    const FixProgress p = progress.value_or(FixProgress::initial());
    const FixStage stage = p.stage;
    std::array<FixStepRow, 3> rows;

    rows[0].state = stage == FixStage::checking ? VnFixStepState::running : VnFixStepState::done;
    rows[0].text = stage == FixStage::checking ? s.checkingConnection() : s.checkedSitesDoNotOpen();

    rows[1].text = s.searchingWorkingCountry();
    if (stage == FixStage::reconnecting || stage == FixStage::measuring)
        rows[1].state = VnFixStepState::running;
    else
        rows[1].state = stage == FixStage::checking ? VnFixStepState::pending : VnFixStepState::done;
    if (stage == FixStage::reconnecting) {
        rows[1].line = s.reconnectingEllipsis();
    } else if (stage == FixStage::measuring && p.steps > 0) {
        rows[1].counted = std::clamp(p.step, 0, p.steps);
        rows[1].total = p.steps;
    }

    rows[2].text = s.repairSwitchAndRecheck();
    rows[2].state = stage == FixStage::switching ? VnFixStepState::running : VnFixStepState::pending;
    if (stage == FixStage::switching && p.detail && !p.detail->isEmpty())
        rows[2].line = s.searchTryingCountry(*p.detail);
    return rows;
}

std::optional<FixResultMessage> fixResultMessage(FixResult result, const std::optional<QString>& detail,
                                                 const UiStrings& s) {
    const QString didNotHelp = s.repairDidNotHelpMessageUs();
    switch (result) {
    case FixResult::works:
        return FixResultMessage{VnFixTone::ok, QStringLiteral("check"), s.everythingWorks(),
                                s.connectionFineSitesOpen(), didNotHelp};
    case FixResult::worksSlow:
        return FixResultMessage{VnFixTone::warn, QStringLiteral("hourglass"), s.worksButSlowly(),
                                s.sitesOpenButSlow(), didNotHelp};
    case FixResult::reconnected:
        return FixResultMessage{VnFixTone::ok, QStringLiteral("check"), s.repairDoneEverythingWorks(),
                                s.repairReconnectedSitesOpen(), didNotHelp};
    case FixResult::switched: {
        const bool named = detail && !detail->trimmed().isEmpty();
        return FixResultMessage{VnFixTone::ok, QStringLiteral("check"), s.repairDoneEverythingWorks(),
                                named ? s.repairSwitchedSitesOpen(detail->trimmed()) : s.connectionFineSitesOpen(),
                                didNotHelp};
    }
    case FixResult::allDead:
        return FixResultMessage{VnFixTone::danger, QStringLiteral("x-circle"), s.repairFailed(),
                                s.noCountryOpensSites(), s.messageUsButton()};
    case FixResult::noNetwork:
        return FixResultMessage{VnFixTone::warn, QStringLiteral("wifi-off"), s.noInternetTitle(),
                                s.deviceOfflineHint(), std::nullopt};
    case FixResult::foreignProfile:
        return FixResultMessage{VnFixTone::danger, QStringLiteral("x-circle"), s.repairFailed(),
                                s.notOpeningPickAnother(), std::nullopt};
    case FixResult::freeUpsell:
    case FixResult::offerLimit:
    case FixResult::cancelled:
        break;
    }
    return std::nullopt;
}

RepairView repairViewOf(const std::optional<FixProgress>& progress) {
    if (!progress || progress->stage != FixStage::result || !progress->result) return RepairView::progress;
    return *progress->result == FixResult::freeUpsell ? RepairView::upsell : RepairView::result;
}

bool repairClosesItself(const std::optional<FixProgress>& progress) {
    return progress && progress->stage == FixStage::result && progress->result &&
           (*progress->result == FixResult::cancelled || *progress->result == FixResult::offerLimit);
}

double repairPanelHeight(bool upsell, double screenHeight, double topInset) {
    return std::max(0.0, std::min(upsell ? 494.0 : 430.0, screenHeight - topInset));
}

double repairViewHeight(double panelHeight, double bottomGap) {
    // The sheet frame's top space (10), grabber (5) and gap (14).
    return std::max(panelHeight - 29.0 - bottomGap, 0.0);
}

FreeUpsellFigures freeUpsellFigures(const FreeUpsellInput& input, const std::optional<QString>& givenCountry,
                                    const UiStrings& s) {
    FreeUpsellFigures f;
    QList<UpsellCountry> lockedOnly;
    QList<UpsellCountry> ordinary;
    for (const UpsellCountry& c : input.countries) (c.lockedOnly ? lockedOnly : ordinary).append(c);

    if (!lockedOnly.isEmpty()) {
        const QString first = lockedOnly.first().planLabel;
        const bool single = std::all_of(lockedOnly.cbegin(), lockedOnly.cend(),
                                        [&](const UpsellCountry& c) { return c.planLabel == first; });
        if (single && !first.isEmpty()) f.planLabel = first;
    }
    f.count = lockedOnly.isEmpty() ? input.lockedCountryCount : static_cast<int>(lockedOnly.size());
    if (givenCountry && !givenCountry->trimmed().isEmpty())
        f.countryName = givenCountry->trimmed();
    else if (ordinary.size() == 1)
        f.countryName = ordinary.first().title;

    f.flags = lockedOnly.mid(0, 6);
    if (!f.flags.isEmpty()) {
        QStringList titles;
        for (const UpsellCountry& c : f.flags) titles << c.title;
        const QString section = f.planLabel ? s.inPlanName(*f.planLabel) : s.onPaidPlan();
        f.flagsLabel = section + QStringLiteral(": ") + titles.join(QStringLiteral(", "));
    }
    f.message = s.freeCountryFailingOffer(f.countryName.value_or(QString()), f.planLabel.value_or(QString()), f.count);
    return f;
}

}  // namespace vornak
