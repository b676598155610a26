/*
 * Bridges QML and the quota and notice rules: a map comes in, becomes a backend record, goes
 * through a rule function together with the current strings, and the resulting struct goes back
 * out as a map. Nothing is cached between calls, so a result reflects the arguments, language and
 * text scale at the time of the call. The map keys and the action names are the contract with the
 * QML elements and have to change on both sides together. `textsChanged` notifies only the `texts`
 * property; a binding on one of the methods re-runs when something it reads itself changes.
 */
#include "ui/screens/home/NoticeRulesObject.h"

#include "backend/SessionData.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/home/HomeNoticesRules.h"
#include "ui/screens/home/MeteredQuotaRules.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlEngine>

namespace vornak {

namespace {

// A missing key or a value that does not convert yields 0, so an incomplete map needs no separate
// handling.
qint64 bytesOf(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toLongLong(); }

// Keeps "not given" apart from "given but empty": an absent key or a null becomes no value, while
// "" stays a present, empty text.
std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

// The quota methods all derive their figures here, so two displays given the same map work from
// the same numbers.
QuotaFigures figures(const QVariantMap& quota) { return quotaFigures(quotaStateFromVariant(quota)); }

QString sectionActionName(MeteredRowAction a) {
    switch (a) {
    case MeteredRowAction::enterMode: return QStringLiteral("enterMode");
    case MeteredRowAction::picked: return QStringLiteral("picked");
    case MeteredRowAction::topUp: return QStringLiteral("topUp");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new action lacks a name.
    return {};
}

}  // namespace

QVariantMap quotaStateToVariant(const TrafficQuotaState& q) {
    QVariantMap m{
        {QStringLiteral("active"), q.active},
        {QStringLiteral("state"), q.state},
        {QStringLiteral("tariffLimitBytes"), q.tariffLimitBytes},
        {QStringLiteral("tariffUsedBytes"), q.tariffUsedBytes},
        {QStringLiteral("localBytes"), q.localBytes},
        {QStringLiteral("topupLeftBytes"), q.topupLeftBytes},
    };
    // Written in UTC so that the text names one instant whatever the local zone: 12:00 at UTC+3
    // goes out as 09:00 with a "Z". Without an end the key is left out, which
    // `quotaStateFromVariant` reads as none.
    if (q.periodEnd) m.insert(QStringLiteral("periodEnd"), q.periodEnd->toUTC().toString(Qt::ISODateWithMs));
    return m;
}

TrafficQuotaState quotaStateFromVariant(const QVariantMap& map) {
    TrafficQuotaState q;
    q.active = map.value(QStringLiteral("active")).toBool();
    const QString state = map.value(QStringLiteral("state")).toString();
    // An absent or empty state keeps the default that `TrafficQuotaState` gives itself instead of
    // overwriting it with "".
    if (!state.isEmpty()) q.state = state;
    q.tariffLimitBytes = bytesOf(map, "tariffLimitBytes");
    // The map carries a single limit, so both limit fields are filled from it.
    q.limitBytes = q.tariffLimitBytes;
    q.tariffUsedBytes = bytesOf(map, "tariffUsedBytes");
    q.localBytes = bytesOf(map, "localBytes");
    q.topupLeftBytes = bytesOf(map, "topupLeftBytes");
    if (const std::optional<QString> end = optionalText(map, "periodEnd")) {
        const QDateTime at = QDateTime::fromString(*end, Qt::ISODateWithMs);
        // Text that does not parse as an ISO date leaves `periodEnd` unset, the same result as an
        // absent key, so no invalid date gets into the figures.
        if (at.isValid()) q.periodEnd = at;
    }
    return q;
}

TopUpOffer topUpOfferFromVariant(const QVariantMap& map) {
    TopUpOffer offer;
    // Title and subtitle stay optional so that the plate rule can tell an offer without its own
    // text from one that has it.
    offer.title = optionalText(map, "title");
    offer.subtitle = optionalText(map, "subtitle");
    offer.defaultId = map.value(QStringLiteral("defaultId")).toString();
    for (const QVariant& v : map.value(QStringLiteral("packages")).toList()) {
        const QVariantMap p = v.toMap();
        // Filled by position: id, gigabytes, price text. The list order is kept, and an entry with
        // missing keys is still added, with empty texts and 0 gigabytes.
        offer.packages << TopUpPackage{p.value(QStringLiteral("id")).toString(), p.value(QStringLiteral("gb")).toLongLong(),
                                       p.value(QStringLiteral("priceText")).toString()};
    }
    return offer;
}

AccessBanner accessBannerFromVariant(const QVariantMap& map) {
    AccessBanner b;
    b.title = map.value(QStringLiteral("title")).toString();
    b.text = map.value(QStringLiteral("text")).toString();
    // A missing "cta" reads as an empty map, so its three fields simply come out empty.
    const QVariantMap cta = map.value(QStringLiteral("cta")).toMap();
    b.cta.text = cta.value(QStringLiteral("text")).toString();
    b.cta.action = cta.value(QStringLiteral("action")).toString();
    b.cta.url = cta.value(QStringLiteral("url")).toString();
    return b;
}

NoticeRulesObject::NoticeRulesObject() {
    // The texts are looked up on each read, so a language change only has to announce that `texts`
    // should be read again.
    connect(&Theme::instance(), &Theme::languageChanged, this, &NoticeRulesObject::textsChanged);
}

NoticeRulesObject* NoticeRulesObject::create(QQmlEngine*, QJSEngine*) {
    // One object serves the whole process: the first call creates it and later calls return the
    // same pointer. The engine would otherwise own what `create` returns and delete it on its own
    // destruction, leaving this static dangling for the next engine; C++ ownership prevents that.
    static NoticeRulesObject* object = new NoticeRulesObject();
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

QVariantMap NoticeRulesObject::texts() const {
    const auto s = screenStrings();
    return {
        {QStringLiteral("whatIsThis"), s->netCheckWhatIsThis()},
        {QStringLiteral("whatIsTheMode"), s->mobileModeWhatIsIt()},
        {QStringLiteral("modeName"), s->mobileNetworkModeTitle()},
        {QStringLiteral("topUp"), s->topUpAction()},
        {QStringLiteral("topUpGigabytes"), s->topUpGigabytes()},
        {QStringLiteral("close"), s->closeButton()},
        {QStringLiteral("paymentNote"), s->topUpBankPageNote()},
        {QStringLiteral("limit"), s->limitLabel()},
    };
}

bool NoticeRulesObject::compact(qreal width, qreal threshold) const {
    return isCompactWidth(width, threshold, Theme::instance().textScale());
}

QVariantMap NoticeRulesObject::usageCard(const QVariantMap& quota) const {
    const MeteredUsageCardText t = meteredUsageCard(figures(quota), *screenStrings());
    return {{QStringLiteral("title"), t.title},           {QStringLiteral("detail"), t.detail},
            {QStringLiteral("showBar"), t.showBar},       {QStringLiteral("barValue"), t.barValue},
            {QStringLiteral("barTone"), progressToneName(t.tone)}, {QStringLiteral("barValueText"), t.barValueText},
            {QStringLiteral("button"), t.button},         {QStringLiteral("buttonLabel"), t.buttonLabel},
            {QStringLiteral("label"), t.label}};
}

QVariantMap NoticeRulesObject::outCard(const QVariantMap& quota, bool withTopUp) const {
    const MeteredOutCardText t = meteredOutCard(figures(quota), withTopUp, *screenStrings());
    return {{QStringLiteral("shown"), t.shown},   {QStringLiteral("title"), t.title},
            {QStringLiteral("detail"), t.detail}, {QStringLiteral("label"), t.label},
            {QStringLiteral("detailLines"), t.detailLines}};
}

QVariantMap NoticeRulesObject::placeCard(const QString& placeName) const {
    const MeteredPlaceCardText t =
        meteredPlaceCard(placeName.isEmpty() ? std::nullopt : std::optional(placeName), *screenStrings());
    return {{QStringLiteral("title"), t.title}, {QStringLiteral("line"), t.line},
            {QStringLiteral("change"), t.change}, {QStringLiteral("label"), t.label}};
}

QVariantMap NoticeRulesObject::section(const QVariantMap& quota, bool showMeteredTab, bool anyLimitEntry,
                                       bool modeOn) const {
    // The braces fill `MeteredSectionInput` by position. All three members are bools, so a changed
    // order would still compile and silently swap their meanings.
    const MeteredSectionView v = meteredSection(figures(quota), {showMeteredTab, anyLimitEntry, modeOn}, *screenStrings());
    return {{QStringLiteral("shown"), v.shown},       {QStringLiteral("rowOn"), v.rowOn},
            {QStringLiteral("exhausted"), v.exhausted}, {QStringLiteral("caption"), v.caption},
            {QStringLiteral("title"), v.title},       {QStringLiteral("summary"), v.summary},
            {QStringLiteral("label"), v.label},       {QStringLiteral("action"), sectionActionName(v.action)},
            {QStringLiteral("footnote"), v.footnote}};
}

QVariantMap NoticeRulesObject::planSlot(const QVariantMap& quota, bool showMeteredTab, bool topUpAvailable,
                                        bool sessionHasOffer) const {
    const PlanMeteredSlotView v = planMeteredSlot(figures(quota), showMeteredTab, topUpAvailable, sessionHasOffer);
    return {{QStringLiteral("block"), v.block}, {QStringLiteral("plate"), v.plate}};
}

QVariantMap NoticeRulesObject::quotaBlock(const QVariantMap& quota) const {
    const MeteredQuotaBlockText t = meteredQuotaBlock(figures(quota), *screenStrings());
    return {{QStringLiteral("title"), t.title},
            {QStringLiteral("chip"), t.chip},
            {QStringLiteral("planLabel"), t.planLabel},
            {QStringLiteral("planValue"), t.planValue},
            {QStringLiteral("barValue"), t.barValue},
            {QStringLiteral("barTone"), progressToneName(t.tone)},
            {QStringLiteral("barLabel"), t.barLabel},
            {QStringLiteral("barValueText"), t.barValueText},
            {QStringLiteral("periodLine"), t.periodLine},
            {QStringLiteral("purchasedLabel"), t.purchasedLabel},
            {QStringLiteral("purchasedValue"), t.purchasedValue},
            {QStringLiteral("purchasedNote"), t.purchasedNote},
            {QStringLiteral("regularLine"), t.regularLine},
            {QStringLiteral("whatIs"), t.whatIs},
            {QStringLiteral("whatIsLabel"), t.whatIsLabel}};
}

QVariantMap NoticeRulesObject::quotaCard(const QVariantMap& quota) const {
    const MeteredQuotaCardText t = meteredQuotaCard(figures(quota), *screenStrings());
    return {{QStringLiteral("usedLabel"), t.usedLabel}, {QStringLiteral("value"), t.value},
            {QStringLiteral("barValue"), t.barValue},   {QStringLiteral("barTone"), progressToneName(t.tone)},
            {QStringLiteral("shared"), t.shared},       {QStringLiteral("extraLine"), t.extraLine},
            {QStringLiteral("label"), t.label}};
}

QVariantMap NoticeRulesObject::topUpPlate(const QVariantMap& offer) const {
    // The member function hides the free function of the same name, so the `vornak::` qualifier is
    // required to reach the rule; the same holds for the other calls written this way.
    const TopUpPlateText t = vornak::topUpPlate(topUpOfferFromVariant(offer), *screenStrings());
    return {{QStringLiteral("title"), t.title}, {QStringLiteral("subtitle"), t.subtitle}, {QStringLiteral("label"), t.label}};
}

QVariantMap NoticeRulesObject::topUpStatus(const QVariantMap& quota) const {
    const TopUpStatusText t = vornak::topUpStatus(figures(quota), *screenStrings());
    // An absent detail becomes "", so QML can test for an empty string and never meets an
    // undefined value.
    return {{QStringLiteral("exhausted"), t.exhausted}, {QStringLiteral("first"), t.first},
            {QStringLiteral("detail"), t.detail.value_or(QString())}};
}

QVariantMap NoticeRulesObject::topUpPackage(const QVariantMap& package) const {
    // Reads the same keys, in the same positions, as the package entries in
    // `topUpOfferFromVariant`; keep the two in step.
    const TopUpPackage p{package.value(QStringLiteral("id")).toString(), package.value(QStringLiteral("gb")).toLongLong(),
                         package.value(QStringLiteral("priceText")).toString()};
    const TopUpPackageText t = vornak::topUpPackage(p, *screenStrings());
    return {{QStringLiteral("title"), t.title}, {QStringLiteral("price"), t.price}, {QStringLiteral("label"), t.label}};
}

QVariantMap NoticeRulesObject::accessBanner(const QVariantMap& banner) const {
    const AccessBannerView v = accessBannerView(accessBannerFromVariant(banner), *screenStrings());
    return {{QStringLiteral("title"), v.title},
            {QStringLiteral("text"), v.text},
            {QStringLiteral("buttonText"), v.buttonText},
            {QStringLiteral("closeLabel"), v.closeLabel}};
}

bool NoticeRulesObject::accessBannerShown(const QVariantMap& viewState, bool tourShowing) const {
    AccessInfo access;
    // A missing flag counts as enabled, so a view state that has not filled it in does not read as
    // access being off. The dismissed flag below defaults the other way, to false.
    access.vpnEnabled = viewState.value(QStringLiteral("accessVpnEnabled"), true).toBool();
    const QVariant banner = viewState.value(QStringLiteral("accessBanner"));
    // Only an absent or null entry means no banner. An empty map still sets one, with all its
    // texts empty.
    if (banner.isValid() && !banner.isNull()) access.banner = accessBannerFromVariant(banner.toMap());
    return vornak::accessBannerShown(access, viewState.value(QStringLiteral("accessNoticeDismissed")).toBool(),
                                     tourShowing);
}

QString NoticeRulesObject::attemptLine(bool active, int attempt, int total) const {
    // The first try shows no line: attempt 1 of 3 gives "", attempt 2 of 3 gives the text built
    // from 2 and 3. `total` is passed on as it comes.
    if (!active || attempt <= 1) return {};
    return screenStrings()->connectingServerRoute(attempt, total);
}

}  // namespace vornak
