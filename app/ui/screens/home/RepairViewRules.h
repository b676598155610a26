#pragma once
// What the repair sheet shows of a repair run: the three step rows while it runs, the toned message
// when it ends, the free-plan offer when the free country cannot cope, and how tall the sheet is.
// The QML views only draw these values.
#include "common/EnumTraits.h"
#include "health/repair/RepairTypes.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace vornak {

class UiStrings;

enum class VnFixStepState { pending, running, done };
VORNAK_ENUM_TRAITS(VnFixStepState, {E::pending, "pending", "pending"}, {E::running, "running", "running"},
                   {E::done, "done", "done"})

enum class VnFixTone { ok, warn, danger };
VORNAK_ENUM_TRAITS(VnFixTone, {E::ok, "ok", "ok"}, {E::warn, "warn", "warn"}, {E::danger, "danger", "danger"})

struct FixStepRow {
    VnFixStepState state = VnFixStepState::pending;
    QString text;
    // One line under the text, or a counter of tested entries; never both.
    std::optional<QString> line{};
    std::optional<int> counted{};
    std::optional<int> total{};
    bool operator==(const FixStepRow&) const = default;
};

// The rows of a run that has not ended; an absent progress counts as the first check.
std::array<FixStepRow, 3> fixProgressSteps(const std::optional<FixProgress>& progress, const UiStrings& s);

struct FixResultMessage {
    VnFixTone tone = VnFixTone::ok;
    QString icon;
    QString title;
    QString text;
    std::optional<QString> actionLabel{};
    bool operator==(const FixResultMessage&) const = default;
};

// None for the ends that show nothing (the limit offer, a cancel) and for the upsell, which has a
// view of its own.
std::optional<FixResultMessage> fixResultMessage(FixResult result, const std::optional<QString>& detail,
                                                 const UiStrings& s);

enum class RepairView { progress, result, upsell };
RepairView repairViewOf(const std::optional<FixProgress>& progress);
// The ends after which the sheet closes by itself.
bool repairClosesItself(const std::optional<FixProgress>& progress);

// The sheet's height, never taller than the screen below its top inset, and the height its view
// gets inside the sheet's frame (top space, grabber and gap) above the bottom gap.
double repairPanelHeight(bool upsell, double screenHeight, double topInset);
double repairViewHeight(double panelHeight, double bottomGap);

// One country of the country list as the upsell reads it.
struct UpsellCountry {
    QString title;
    std::optional<QString> countryCode{};
    // Only plan-locked servers, nothing usable.
    bool lockedOnly = false;
    // The plan label of a locked-only country.
    QString planLabel{};
};

struct FreeUpsellInput {
    QList<UpsellCountry> countries;
    // How many countries the locked servers alone would form.
    int lockedCountryCount = 0;
};

struct FreeUpsellFigures {
    int count = 0;
    std::optional<QString> planLabel;
    std::optional<QString> countryName;
    // The first six locked-only countries, and the label the row of their flags is read by.
    QList<UpsellCountry> flags;
    QString flagsLabel;
    QString message;
};

FreeUpsellFigures freeUpsellFigures(const FreeUpsellInput& input, const std::optional<QString>& givenCountry,
                                    const UiStrings& s);

}  // namespace vornak
