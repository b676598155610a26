#include "entry/ui/ShellBinding.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "bridge/BridgeTypes.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "entry/ui/CountryScreensWiring.h"
#include "entry/ui/RepairSheetWiring.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/ScreenRoutes.h"
#include "entry/ui/ShellHomeSide.h"
#include "health/repair/TunnelHealth.h"
#include "ui/screens/home/RepairSheetHost.h"
#include "ui/screens/home/SidebarPlan.h"
#include "ui/shell/RouteParams.h"

#include <QQuickWindow>
#include <algorithm>

namespace vornak {

struct ShellBinding::Subscriptions {
    Subscription appState;
    Subscription session;
    Subscription view;
    // The selection the shell rebuilds on; other app-state changes leave it alone.
    std::optional<AppUpdateInfo> update;
    // The last update the notice showed: the page opens for it even if the notice went meanwhile.
    std::optional<AppUpdateInfo> shownUpdate;
    qint64 unreadNotifications = -1;
    qint64 unreadSupport = -1;
};

ShellBinding::ShellBinding(QQuickItem* shell, RouteTable& table)
    : QObject(shell), shell_(shell), table_(table), subs_(std::make_unique<Subscriptions>()) {
    setObjectName(QStringLiteral("shell-binding"));
    QVariantList branches;
    for (int t = 0; t < 4; ++t) branches << QVariant::fromValue(static_cast<QObject*>(table_.branch(t)));
    shell->setProperty("branches", branches);

    connect(shell, SIGNAL(tabRequested(int, bool)), this, SLOT(onTabRequested(int, bool)));
    connect(shell, SIGNAL(popRequested()), this, SLOT(onPopRequested()));
    connect(shell, SIGNAL(hideWindowRequested()), this, SLOT(onHideWindowRequested()));
    connect(shell, SIGNAL(updatePageRequested(QVariant)), this, SLOT(onUpdatePageRequested(QVariant)));
    connect(shell, SIGNAL(supportRequested()), this, SLOT(onSupportRequested()));
    applyAppState();
    applySession();
    subs_->appState = AppStateStore::instance().subscribe([this](const AppState&) { applyAppState(); });
    subs_->session = SessionSync::instance().dataVersion().subscribe([this](const qint64&) { applySession(); });
}

ShellBinding::~ShellBinding() = default;

void ShellBinding::onTabRequested(int tab, bool resetBranch) {
    if (resetBranch)
        table_.go(tabPaths()[static_cast<size_t>(std::clamp(tab, 0, 3))]);
    else
        table_.switchTab(tab);
}

void ShellBinding::onPopRequested() { table_.pop(); }

void ShellBinding::onSupportRequested() { table_.go(QStringLiteral("/more/support")); }

// The close request hides the window to the tray; quitting is the tray's business.
void ShellBinding::onHideWindowRequested() {
    if (QQuickWindow* window = shell_ ? shell_->window() : nullptr) window->close();
}

void ShellBinding::onUpdatePageRequested(const QVariant&) {
    if (subs_->shownUpdate)
        table_.push(QStringLiteral("/app-update"), QVariant::fromValue(AppUpdateDialogParams{*subs_->shownUpdate}));
}

namespace {
// The home page reads the bridge's enums by their bridge member names.
template <typename E>
QString bridgeMemberName(E value) {
    const std::string_view member = BridgeEnum<E>::members[static_cast<size_t>(value)];
    return QString::fromLatin1(member.data(), static_cast<qsizetype>(member.size()));
}

// The controller's view state as the home page reads it.
QVariantMap homeViewStateMap(const HomeViewState& v) {
    static const char* pending[] = {"none", "start", "stop"};
    static const char* checks[] = {"idle", "verifying", "verified", "failed"};
    QVariantMap places;
    for (auto it = v.entryPlaces->cbegin(); it != v.entryPlaces->cend(); ++it) {
        QVariantMap p;
        if (it->name) p.insert(QStringLiteral("name"), *it->name);
        if (it->countryCode) p.insert(QStringLiteral("code"), *it->countryCode);
        if (it->city) p.insert(QStringLiteral("city"), *it->city);
        places.insert(QString::number(it.key()), p);
    }
    QVariantMap m{
        {QStringLiteral("selectedEntryId"), v.selectedEntryId},
        {QStringLiteral("selectedEntryName"), v.selectedEntryName},
        {QStringLiteral("runningEntryId"), v.runningEntryId},
        {QStringLiteral("runningEntryName"), v.runningEntryName},
        {QStringLiteral("pendingCommand"), QString::fromLatin1(pending[static_cast<int>(v.pendingCommand)])},
        {QStringLiteral("tunnelCheck"), QString::fromLatin1(checks[static_cast<int>(v.tunnelVerifyState)])},
        {QStringLiteral("commandInFlight"), v.startPending},
        {QStringLiteral("meteredMode"), v.meteredMode},
        {QStringLiteral("autoPick"), v.autoPick},
        {QStringLiteral("autoChoiceRunning"), v.autoChoiceRunning},
        {QStringLiteral("pickedByAutomation"), v.pickedByAutomation},
        {QStringLiteral("triedEntryCount"), v.triedEntryCount},
        {QStringLiteral("entryPlaces"), places},
    };
    m.insert(QStringLiteral("accessVpnEnabled"), v.access.vpnEnabled);
    m.insert(QStringLiteral("accessNoticeDismissed"), v.accessNoticeDismissed);
    if (v.access.banner) {
        const AccessBanner& b = *v.access.banner;
        m.insert(QStringLiteral("accessBanner"),
                 QVariantMap{{QStringLiteral("title"), b.title},
                             {QStringLiteral("text"), b.text},
                             {QStringLiteral("cta"), QVariantMap{{QStringLiteral("text"), b.cta.text},
                                                                  {QStringLiteral("action"), b.cta.action},
                                                                  {QStringLiteral("url"), b.cta.url}}}});
    }
    if (v.balancerMemberId) m.insert(QStringLiteral("balancerMemberId"), *v.balancerMemberId);
    if (v.balancerMemberName) m.insert(QStringLiteral("balancerMemberName"), *v.balancerMemberName);
    return m;
}

// The app state as the home page reads it.
QVariantMap homeAppStateMap(const AppState& s) {
    return {
        {QStringLiteral("vpnActionState"), memberName(s.vpnActionState)},
        {QStringLiteral("runningConfigId"), s.runningConfigId},
        {QStringLiteral("targetConfigId"), s.targetConfigId},
        {QStringLiteral("permissionKind"), bridgeMemberName(s.permissionKind)},
        {QStringLiteral("permissionState"), bridgeMemberName(s.permissionState)},
        {QStringLiteral("vpnBusy"), s.vpnBusy},
        {QStringLiteral("ipInfoProbeState"), memberName(s.ipInfoProbeState)},
        {QStringLiteral("ipInfo"), QVariantMap{{QStringLiteral("country"), s.ipInfo.country.value_or(QString())}}},
    };
}
}  // namespace

void ShellBinding::placeTabRoot(int tab, QQuickItem* item) {
    if (tab == 0) {
        home_ = item;
        applyHomeState();
        bindHomeController();
        // Lives as long as the page it feeds.
        auto* controller = shell_ ? shell_->findChild<HomeController*>() : nullptr;
        if (item) new ShellHomeSide(item, controller, item);
        bindHomeCountryLists(item, controller);
    }
    if (shell_)
        QMetaObject::invokeMethod(shell_, "setTabRoot", Q_ARG(QVariant, tab),
                                  Q_ARG(QVariant, QVariant::fromValue(item)));
}

// The shell's controller, when its factory made one, drives the page and takes the knob's press.
void ShellBinding::bindHomeController() {
    auto* controller = shell_ ? shell_->findChild<HomeController*>() : nullptr;
    if (!controller || !home_) return;
    const auto show = [this](const HomeViewState& v) {
        if (home_) home_->setProperty("viewState", homeViewStateMap(v));
    };
    show(controller->state());
    subs_->view = controller->subscribe(show);
    connect(home_, SIGNAL(knobPressed()), this, SLOT(onKnobPressed()));
    connect(home_, SIGNAL(fixTapped()), this, SLOT(onFixTapped()));
    connect(home_, SIGNAL(topUpTapped()), this, SLOT(onTopUpTapped()));
    connect(home_, SIGNAL(accessClosed()), this, SLOT(onAccessClosed()));
    connect(home_, SIGNAL(accessCtaPressed(QVariant)), this, SLOT(onAccessCtaPressed(QVariant)));
}

void ShellBinding::onAccessClosed() {
    if (auto* controller = shell_ ? shell_->findChild<HomeController*>() : nullptr)
        controller->publish({.accessNoticeDismissed = true});
}

void ShellBinding::onAccessCtaPressed(const QVariant& cta) {
    auto* controller = shell_ ? shell_->findChild<HomeController*>() : nullptr;
    if (!controller) return;
    const QVariantMap m = cta.toMap();
    AccessCta action{m.value(QStringLiteral("text")).toString(), m.value(QStringLiteral("action")).toString(),
                     m.value(QStringLiteral("url")).toString()};
    detach(performAccessCta(std::move(action), *controller));
}

void ShellBinding::onKnobPressed() {
    if (auto* controller = shell_ ? shell_->findChild<HomeController*>() : nullptr) detach(controller->pressKnob());
}

// "Не грузит?": the repair starts, then its sheet opens over the home page while it runs.
// The home page's top-up: the sheet over the plan tab, as every other way to it.
void ShellBinding::onTopUpTapped() {
    if (ScreenRoutes* routes = currentScreenRoutes()) routes->openTopUpSheet(false);
}

void ShellBinding::onFixTapped() {
    auto* controller = shell_ ? shell_->findChild<HomeController*>() : nullptr;
    TunnelHealth* health = controller ? TunnelHealth::of(*controller) : nullptr;
    if (!health || !home_) return;
    detach(health->startNotLoadingRepair());
    detach(openRepairSheet(home_, *controller, repairSheetLinks(table_)));
}

void ShellBinding::applyHomeState() {
    if (!home_) return;
    const AppState& s = AppStateStore::instance().state();
    home_->setProperty("appState", homeAppStateMap(s));
    home_->setProperty("update", s.availableUpdate
                                     ? QVariant(QVariantMap{{QStringLiteral("version"), s.availableUpdate->version}})
                                     : QVariant());
}

void ShellBinding::applyAppState() {
    applyHomeState();
    if (!shell_) return;
    const AppState& s = AppStateStore::instance().state();
    if (s.availableUpdate == subs_->update && s.unreadNotifications == subs_->unreadNotifications &&
        s.unreadSupport == subs_->unreadSupport)
        return;
    subs_->update = s.availableUpdate;
    if (s.availableUpdate) subs_->shownUpdate = s.availableUpdate;
    subs_->unreadNotifications = s.unreadNotifications;
    subs_->unreadSupport = s.unreadSupport;
    shell_->setProperty("unreadNotifications", static_cast<int>(s.unreadNotifications));
    shell_->setProperty("unreadSupport", static_cast<int>(s.unreadSupport));
    shell_->setProperty("update", s.availableUpdate
                                      ? QVariant(QVariantMap{{QStringLiteral("version"), s.availableUpdate->version}})
                                      : QVariant());
}

void ShellBinding::applySession() {
    if (!shell_) return;
    const auto card = sidebarPlanSummary(SessionSync::instance().currentData(), clock().nowLocal(), *currentStrings());
    shell_->setProperty("planCard", card ? QVariantMap{{QStringLiteral("shortText"), card->shortText},
                                                       {QStringLiteral("longText"), card->longText},
                                                       {QStringLiteral("warning"), card->warning}}
                                         : QVariantMap{});
    shell_->setProperty("email", ApiClient::instance().accountEmail().value_or(QString()).trimmed());
}

ShellBinding* shellBindingOf(QQuickItem* shell) {
    return shell ? shell->findChild<ShellBinding*>(QStringLiteral("shell-binding"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

}  // namespace vornak
