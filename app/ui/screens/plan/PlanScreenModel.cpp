/*
 * Gathers the session, the locked servers, the quota and the time into one snapshot, lets the card
 * rules judge it, and flattens the outcome into maps that QML can read. Session, locked-server,
 * quota and language changes all run refresh(), which replaces the derived fields together and
 * then emits a single changed(). runAction() relies on flags from the last refresh(), so it
 * follows the card that was last published. The other ways out go through the router or the
 * openers in PlanServices.
 */
#include "ui/screens/plan/PlanScreenModel.h"

#include "common/Async.h"
#include "common/Clock.h"
#include "i18n/LanguageChanges.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/account/AccountTexts.h"
#include "ui/screens/account/SupportLink.h"
#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/screens/plan/PlanCardRules.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/shell/Router.h"

namespace vornak {
namespace {

// The action's target is left out of the map: refresh() keeps it as manageAction_, and QML just
// calls runAction() without knowing where it leads.
QVariantMap cardToVariant(const PlanCardModel& card) {
    QVariantMap m{{QStringLiteral("text"), card.text.value_or(QString())},
                  {QStringLiteral("note"), card.note.value_or(QString())}};
    if (card.pill)
        m.insert(QStringLiteral("pill"), QVariantMap{{QStringLiteral("text"), card.pill->text},
                                                     {QStringLiteral("tone"), card.pill->tone},
                                                     {QStringLiteral("icon"), card.pill->icon}});
    if (card.progress)
        m.insert(QStringLiteral("progress"), QVariantMap{{QStringLiteral("tone"), card.progress->tone},
                                                         {QStringLiteral("value"), card.progress->value}});
    if (card.action)
        m.insert(QStringLiteral("action"), QVariantMap{{QStringLiteral("primary"), card.action->primary},
                                                       {QStringLiteral("label"), card.action->label}});
    return m;
}

QVariantMap boardToVariant(const BoardNotice& b) {
    return {{QStringLiteral("title"), b.title},
            {QStringLiteral("body"), b.body},
            {QStringLiteral("buttonText"), b.buttonText},
            {QStringLiteral("buttonUrl"), b.buttonUrl},
            {QStringLiteral("email"), b.email}};
}

}  // namespace

// Stands outside the unnamed namespace because the header declares it for use elsewhere. Title and
// subtitle keys are left out when unset, while "packages" is there even when the list is empty.
QVariantMap topUpOfferToVariant(const TopUpOffer& offer) {
    QVariantList packages;
    for (const TopUpPackage& p : offer.packages)
        packages << QVariantMap{{QStringLiteral("id"), p.id},
                                {QStringLiteral("gb"), p.gb},
                                {QStringLiteral("priceText"), p.priceText}};
    QVariantMap m{{QStringLiteral("defaultId"), offer.defaultId}, {QStringLiteral("packages"), packages}};
    if (offer.title) m.insert(QStringLiteral("title"), *offer.title);
    if (offer.subtitle) m.insert(QStringLiteral("subtitle"), *offer.subtitle);
    return m;
}

PlanScreenModel::PlanScreenModel(QObject* parent) : QObject(parent) {
    const PlanServices& services = PlanServices::instance();
    // Top-up availability has no watcher in this model; it is read again whenever one of the
    // sources below triggers a rebuild.
    const auto rebuild = [this] { refresh(); };
    if (services.watchSession) sessionWatch_ = services.watchSession(rebuild);
    if (services.watchLocked) lockedWatch_ = services.watchLocked(rebuild);
    if (services.watchQuota) quotaWatch_ = services.watchQuota(rebuild);
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &PlanScreenModel::refresh);
    refresh();
}

PlanScreenModel::~PlanScreenModel() = default;

void PlanScreenModel::refresh() {
    const PlanServices& services = PlanServices::instance();
    const auto strings = screenStrings();
    const std::optional<SessionData> session = services.session ? services.session() : std::nullopt;
    const QList<LockedServer> locked = services.lockedServers ? services.lockedServers() : QList<LockedServer>{};
    // Read once and used for both the plan status and the card, so that the day count and the bar
    // refer to the same moment.
    const QDateTime now = clock().nowUtc();
    const PlanStatus plan = accountPlan(session, now, *strings);
    const PlanCardModel card = planCardFor(plan, session, locked, now, *strings);

    // Each session-based field tests the session first and falls back to false or empty, so
    // signing out clears the old account's values.
    metered_ = session && session->showMeteredTab;
    kind_ = memberName(plan.kind);
    title_ = plan.title;
    card_ = cardToVariant(card);
    board_ = session && session->board ? boardToVariant(*session->board) : QVariantMap();
    // A code of nothing but spaces counts as no code, and the referral card stays hidden.
    referralShown_ = session && session->referral && !session->referral->code.trimmed().isEmpty();
    // The two flags are not opposites. A paid plan not about to end has a manage action that is
    // not primary, giving false and true; a card without an action gives false for both.
    primaryAction_ = card.action && card.action->primary;
    manageAction_ = card.action && card.action->target == PlanCardTarget::manage;
    devicesSubtitle_ = accountDevicesSubtitle(session, *strings);
    quota_ = quotaStateToVariant(services.quota ? services.quota() : TrafficQuotaState{});
    // Availability comes from the service and the offer straight from the session, so an offer can
    // be present while top-ups are unavailable. QML has to look at both.
    topUpAvailable_ = services.topUpAvailable && services.topUpAvailable();
    // An invalid QVariant reaches QML as undefined, which sets a missing offer apart from one with
    // no packages.
    offer_ = session && session->meteredTopup ? QVariant(topUpOfferToVariant(*session->meteredTopup)) : QVariant();
    emit changed();
}

// Derived from a flag that changes only in refresh(), so changed() covers this property too.
bool PlanScreenModel::referralEmphasised() const { return !primaryAction_; }

void PlanScreenModel::runAction() {
    // A card without any action also ends up at the paywall, since only the manage target sets the
    // flag.
    if (manageAction_)
        openManage();
    else
        openPaywall();
}

void PlanScreenModel::openManage() const {
    const PlanServices& services = PlanServices::instance();
    // A browser that does not open leaves the page as it was.
    if (services.openExternal) (void)services.openExternal(accountPageAddress());
}

// The qualifier is needed because this member hides the free function of the same name. The task
// is detached, so the call returns without waiting for the paywall to close.
void PlanScreenModel::openPaywall() const { detach(vornak::openPaywall()); }

void PlanScreenModel::openDevices() const {
    if (Router* router = appRouter()) router->push(QStringLiteral("/devices"));
}

void PlanScreenModel::openMeteredInfo(QQuickItem* context) const {
    // An opener left empty makes the call do nothing; invoking an empty std::function would throw.
    if (const auto& open = PlanServices::instance().openMeteredInfo) open(context);
}

void PlanScreenModel::openTopUp() const {
    if (const auto& open = PlanServices::instance().openTopUp) open();
}

bool PlanScreenModel::compactBeside(qreal availableWidth, qreal labelWidth) const {
    return compactActionBeside(availableWidth, labelWidth);
}

}  // namespace vornak
