#pragma once
// The home parts' rules as QML sees them (`HomeRules`): records come in and go out as plain maps,
// texts in the theme's interface language. The parts only lay out and paint what these give.
#include "common/LibraryExport.h"
#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

struct PlanStatus;

// A plan as a map: "kind", "title", "daysLeft" (or null), "expiresAt" (or null), "endingSoon".
QVariantMap planStatusToVariant(const PlanStatus& plan);
PlanStatus planStatusFromVariant(const QVariantMap& map);

class VORNAK_SCREENS_EXPORT HomeRulesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeRules)
    QML_SINGLETON
    // The fixed texts of the home parts, by catalogue key.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)

public:
    static HomeRulesObject* create(QQmlEngine*, QJSEngine*);

    QVariantMap texts() const;

    // Status block of the view model map {"tone", "placeName", "approvalTitle", "approvalDetail"}:
    // {"icon", "iconTone", "title", "titleTone", "subtitle" ("" for none), "stages": [{"text", "state"}]}.
    Q_INVOKABLE QVariantMap statusBlock(const QVariantMap& viewModel, int tried, const QString& override) const;
    // Whether two status block maps draw the same block.
    Q_INVOKABLE bool sameStatusBlock(const QVariantMap& a, const QVariantMap& b) const;
    // "mode", "quotaOut" or "".
    Q_INVOKABLE QString statusOverride(bool meteredModeOn, bool meteredQuotaOut, const QString& tone) const;

    // The view model's entry and place from the view state and app state maps:
    // {"entryName", "placeName", "placeCode", "placeCity"} (absent parts null).
    Q_INVOKABLE QVariantMap entryAndPlace(const QVariantMap& viewState, const QVariantMap& appState) const;
    // The place card's content for a tone: {"title", "subtitle", "trailing", "label", "flagCode", "automatic"}.
    Q_INVOKABLE QVariantMap placeCard(const QString& tone, const QVariantMap& viewState, const QVariantMap& appState,
                                      bool planFree) const;
    Q_INVOKABLE QString effectiveTrailing(const QString& trailing, bool hasDetails) const;
    Q_INVOKABLE qreal placeCardMinHeight(qreal textScale) const;
    // {"detailsBox", "detailsCircle", "detailsIcon", "detailsGap", "detailsOffset", "endInset"}.
    Q_INVOKABLE QVariantMap placeCardSizes(const QString& widthClass) const;
    // The lower slot from {"planEndingSoon", "planFree", "lockedCountries", "meteredMode",
    // "meteredQuotaOut", "slotHidden", "tone"}.
    Q_INVOKABLE QString chooseSlot(const QVariantMap& inputs) const;

    // The plan of a session's subscription (its JSON) now.
    Q_INVOKABLE QVariantMap planStatus(const QVariantMap& subscription) const;
    // {"label", "text", "tone"}, or an empty map for no pill.
    Q_INVOKABLE QVariantMap planPill(const QVariantMap& plan, int openCountries) const;
    Q_INVOKABLE qreal headerPlanChipMaxWidth(qreal rowWidth) const;
    // {"shown", "title", "subtitle", "label"}.
    Q_INVOKABLE QVariantMap freeUnlock(int lockedCountries) const;
    // {"shown", "title", "renewText", "buttonLabel", "buttonSemanticLabel"}.
    Q_INVOKABLE QVariantMap expiringPlan(const QVariantMap& plan) const;

    // Knob sizes for its box: the metric table's values and the derived thumb and travel.
    Q_INVOKABLE QVariantMap knobGeometry(qreal width, qreal height) const;
    // The heading face for "ON" and "OFF": their size never follows the user's text scale.
    Q_INVOKABLE QFont knobWordFont(qreal size, qreal letterSpacing) const;
    // Each channel and the opacity blended linearly.
    Q_INVOKABLE QColor lerp(const QColor& from, const QColor& to, qreal t) const;

    // The home page's hero for a layout width: {"path", "width"}; the path is empty without one.
    Q_INVOKABLE QVariantMap heroImageFor(qreal width, qint64 launch) const;
    // The first-run and sign-in pages' hero path.
    Q_INVOKABLE QString pickHeroImage(qreal width, qint64 launch) const;
    // {"left", "width"}; `centre` undefined or null for none.
    Q_INVOKABLE QVariantMap heroSpan(qreal layoutWidth, const QVariant& centre) const;
    Q_INVOKABLE QRectF coverRect(qreal boxWidth, qreal boxHeight, qreal imageWidth, qreal imageHeight, qreal alignX,
                                 qreal alignY) const;

signals:
    void textsChanged();

private:
    HomeRulesObject();
};

}  // namespace vornak
