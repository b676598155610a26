#pragma once
// The figures, colour level and texts that every display of the mobile-network quota shares: the
// home panels, the country list's section, the plan tab's quota card, the short quota card and the
// parts of the top-up sheet. All of them read one `TrafficQuotaState` through `quotaFigures`.
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"
#include "servers/TrafficQuota.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vornak {

struct QuotaFigures {
    bool active = false;
    qint64 limit = 0;      // L: below 1 when no limit is known
    qint64 used = 0;       // U: the backend's figure plus this device's count since
    qint64 shownUsed = 0;  // S: never more than the limit
    double share = 0;      // F: S / L in 0..1
    qint64 topupLeft = 0;  // T
    bool exhausted = false;  // X
    double shownShare = 0;   // 1 when exhausted, else F
    std::optional<QDateTime> periodEnd;
};

QuotaFigures quotaFigures(const TrafficQuotaState& quota);

enum class MeteredTone { success, amber, danger };
QString memberName(MeteredTone tone);
MeteredTone meteredToneOf(const QuotaFigures& f);
// The progress bar tone name ("success", "warning", "danger") of a quota tone.
QString progressToneName(MeteredTone tone);

// A and B joined so that the line can break only after the dot: their own spaces become no-break
// spaces, then A, a no-break space, "·", a space and B.
QString joinWithDot(const QString& a, const QString& b);

// The usage card's second line.
QString quotaRenewalText(const QuotaFigures& f, const UiStrings& s);
// The used-up card's second line.
QString quotaOutDetail(const QuotaFigures& f, const UiStrings& s);
// The mode row's subtitle and its accessibility detail.
QString quotaSummaryText(const QuotaFigures& f, const UiStrings& s);
QString quotaSummaryLabel(const QuotaFigures& f, const UiStrings& s);
// The top-up sheet's status line: the second line, or none.
std::optional<QString> topUpStatusDetail(const QuotaFigures& f, const UiStrings& s);

// Whether a panel of width `width` lays out compactly for its threshold (280 for the usage and
// used-up cards, 190 for the mode's place card, 230 for the mode row). The sizes are those the
// user's text scale gives the 16-pixel semibold and the 13-pixel body styles; a missing size
// counts as 14.
bool isCompactWidth(qreal width, qreal threshold, std::optional<qreal> semibold16, std::optional<qreal> body13);
bool isCompactWidth(qreal width, qreal threshold, qreal textScale);

inline constexpr qreal kUsageCardCompactBelow = 280;
inline constexpr qreal kPlaceCardCompactBelow = 190;
inline constexpr qreal kModeRowCompactBelow = 230;

// `HomeMeteredUsageCard`.
struct MeteredUsageCardText {
    QString title;
    QString detail;
    bool showBar = false;
    double barValue = 0;
    MeteredTone tone = MeteredTone::success;
    QString barValueText;  // the bar's value for accessibility: "25%"
    QString button;
    QString buttonLabel;
    QString label;  // the card's accessibility container
};
MeteredUsageCardText meteredUsageCard(const QuotaFigures& f, const UiStrings& s);

// `HomeMeteredOutCard`: nothing at all while the quota is not active.
struct MeteredOutCardText {
    bool shown = false;
    QString title;
    QString detail;
    QString label;
    int detailLines = 2;  // 3 with the top-up button
};
MeteredOutCardText meteredOutCard(const QuotaFigures& f, bool withTopUp, const UiStrings& s);

// `HomeMeteredPlaceCard`.
struct MeteredPlaceCardText {
    QString title;
    QString line;
    QString change;
    QString label;
};
MeteredPlaceCardText meteredPlaceCard(const std::optional<QString>& placeName, const UiStrings& s);

// `MeteredSection` of the country list.
struct MeteredSectionInput {
    bool showMeteredTab = false;
    bool anyLimitEntry = false;
    bool modeOn = false;
};
enum class MeteredRowAction { enterMode, picked, topUp };
struct MeteredSectionView {
    bool shown = false;
    bool rowOn = false;
    bool exhausted = false;
    QString caption;
    QString title;
    QString summary;
    QString label;  // the row's whole accessibility label
    MeteredRowAction action = MeteredRowAction::enterMode;
    QString footnote;
};
MeteredSectionView meteredSection(const QuotaFigures& f, const MeteredSectionInput& in, const UiStrings& s);

// `PlanMeteredSlot`: the quota block and the top-up plate.
struct PlanMeteredSlotView {
    bool block = false;
    bool plate = false;
};
PlanMeteredSlotView planMeteredSlot(const QuotaFigures& f, bool showMeteredTab, bool topUpAvailable,
                                    bool sessionHasOffer);

// `MeteredQuotaBlock`.
struct MeteredQuotaBlockText {
    QString title;
    QString chip;
    QString planLabel;
    QString planValue;
    double barValue = 0;
    MeteredTone tone = MeteredTone::success;
    QString barLabel;
    QString barValueText;
    QString periodLine;
    QString purchasedLabel;
    QString purchasedValue;
    QString purchasedNote;
    QString regularLine;
    QString whatIs;
    QString whatIsLabel;
};
MeteredQuotaBlockText meteredQuotaBlock(const QuotaFigures& f, const UiStrings& s);

// `MeteredQuotaCard`.
struct MeteredQuotaCardText {
    QString usedLabel;
    QString value;
    double barValue = 0;
    MeteredTone tone = MeteredTone::success;
    QString shared;
    QString extraLine;
    QString label;
};
MeteredQuotaCardText meteredQuotaCard(const QuotaFigures& f, const UiStrings& s);

// `TopUpPlate`: the offer's own title and subtitle, else the catalogue's.
struct TopUpPlateText {
    QString title;
    QString subtitle;
    QString label;
};
TopUpPlateText topUpPlate(const TopUpOffer& offer, const UiStrings& s);

// `TopUpStatusLine`.
struct TopUpStatusText {
    bool exhausted = false;
    QString first;
    std::optional<QString> detail;
};
TopUpStatusText topUpStatus(const QuotaFigures& f, const UiStrings& s);

// `TopUpPackageOption`: the title, the price (empty: none) and the accessibility label.
struct TopUpPackageText {
    QString title;
    QString price;
    QString label;
};
TopUpPackageText topUpPackage(const TopUpPackage& package, const UiStrings& s);

}  // namespace vornak
