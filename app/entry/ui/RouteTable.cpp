#include "entry/ui/RouteTable.h"

#include "common/Async.h"
#include "connect/CountryListController.h"
#include "ui/shell/RouteParams.h"
#include "ui/shell/SheetRegistry.h"

#include <QQmlEngine>
#include <QSet>

namespace vornak {
namespace {

constexpr int kMaxRedirects = 5;

struct PageRoute {
    const char* path;
    const char* screen;
};
constexpr PageRoute kPages[] = {
    {"/splash", "SplashScreen"},        {"/language", "LanguageScreen"},   {"/privacy", "PrivacyScreen"},
    {"/login", "LoginScreen"},          {"/devices", "DevicesScreen"},     {"/welcome", "WelcomeScreen"},
    {"/register", "RegisterScreen"},    {"/residence", "ResidenceScreen"}, {"/vpn-priming", "PrimingScreen"},
    {"/subscription", "PaywallScreen"}, {"/net-check", "NetCheckScreen"},  {"/tv-confirm", "TvConfirmScreen"},
    {"/app-update", "UpdateDialog"},
};

struct SubRoute {
    const char* name;
    const char* screen;
    bool moreOnly;
};
constexpr SubRoute kSubRoutes[] = {
    {"desktop-settings", "DesktopSettingsScreen", false},
    {"split-tunnel", "SplitTunnelScreen", false},
    {"routing", "RoutingScreen", false},
    {"notifications", "NotificationsScreen", true},
    {"support", "SupportChatScreen", true},
    {"advanced", "AdvancedScreen", true},
    {"account", "AccountScreen", true},
};

const char* const kTabScreens[] = {"HomeScreen", "CountriesScreen", "PlanScreen", "MoreScreen"};

bool opensNetCheck(const QVariant& extra) { return countryListControllerOf(extra) != nullptr; }

// A page that leaves for good takes its share of the engine's caches along: once it is deleted,
// the engine drops the component data that no page in use needs any more (the splash's once the
// first screen stands, the first-run pages' after them).
void dropPage(QQuickItem* page) {
    if (QQmlEngine* engine = qmlEngine(page)) {
        QObject::connect(page, &QObject::destroyed, engine, [engine] {
            QMetaObject::invokeMethod(engine, [engine] { engine->trimComponentCache(); }, Qt::QueuedConnection);
        });
    }
    page->deleteLater();
}

std::optional<QString> redirectOf(const QString& path, const QVariant& extra) {
    if (path == QLatin1String("/settings")) return QStringLiteral("/more");
    if (path == QLatin1String("/notifications")) return QStringLiteral("/more/notifications");
    if (path == QLatin1String("/support")) return QStringLiteral("/more/support");
    // Sign-up happens on the site in this build, never in the app.
    if (path == QLatin1String("/register")) return QStringLiteral("/login");
    if (path == QLatin1String("/net-check") && !opensNetCheck(extra)) return QStringLiteral("/home");
    return std::nullopt;
}

RoutePage match(const QString& path, const QVariant& extra) {
    RoutePage page;
    page.path = path;
    for (const PageRoute& r : kPages) {
        if (path != QLatin1String(r.path)) continue;
        page.screen = QString::fromLatin1(r.screen);
        if (path == QLatin1String("/subscription")) page.fullScreenDialog = true;
        if (path == QLatin1String("/net-check")) page.extra = extra;
        if (path == QLatin1String("/tv-confirm"))
            page.extra = extra.typeId() == QMetaType::QString ? extra.toString() : QString();
        if (path == QLatin1String("/app-update")) {
            if (extra.canConvert<AppUpdateDialogParams>() &&
                extra.metaType() == QMetaType::fromType<AppUpdateDialogParams>()) {
                page.dialogPage = true;
                page.extra = extra;
            } else {
                page.screen = QStringLiteral("RouteParamsErrorPage");
                page.error = QStringLiteral("AppUpdateDialogParams");
            }
        }
        return page;
    }
    const auto& tabs = tabPaths();
    for (int t = 0; t < 4; ++t) {
        const QString& tab = tabs[static_cast<size_t>(t)];
        if (path == tab) {
            page.tab = t;
            page.screen = QString::fromLatin1(kTabScreens[t]);
            page.extra = extra;
            return page;
        }
        if (!path.startsWith(tab + QLatin1Char('/'))) continue;
        const QString sub = path.mid(tab.size() + 1);
        for (const SubRoute& s : kSubRoutes) {
            if (sub != QLatin1String(s.name) || (s.moreOnly && t != 3)) continue;
            page.tab = t;
            page.subRoute = sub;
            page.screen = QString::fromLatin1(s.screen);
            return page;
        }
    }
    page.screen = QStringLiteral("RouterErrorPage");
    page.error = QStringLiteral("no route for ") + path;
    return page;
}

}  // namespace

// The countries tab hands over its binding (no QObject) as the interface itself; the home
// controller comes as itself.
CountryListController* countryListControllerOf(const QVariant& extra) {
    if (extra.metaType() == QMetaType::fromType<CountryListController*>()) return extra.value<CountryListController*>();
    if (extra.metaType() != QMetaType::fromType<QObject*>()) return nullptr;
    return dynamic_cast<CountryListController*>(extra.value<QObject*>());
}

const std::array<QString, 4>& tabPaths() {
    static const std::array<QString, 4> paths = {QStringLiteral("/home"), QStringLiteral("/countries"),
                                                 QStringLiteral("/plan"), QStringLiteral("/more")};
    return paths;
}

RoutePage resolveRoute(const QString& path, const QVariant& extra) {
    QString at = path;
    for (int redirects = 0;; ++redirects) {
        const auto next = redirectOf(at, extra);
        if (!next) return match(at, extra);
        if (redirects == kMaxRedirects) break;
        at = *next;
    }
    RoutePage error;
    error.path = path;
    error.screen = QStringLiteral("RouterErrorPage");
    error.error = QStringLiteral("too many redirects from ") + path;
    return error;
}

RouteTable::RouteTable(Navigator* root, PageFactory factory, SetBase setBase)
    : root_(root), factory_(std::move(factory)), setBase_(std::move(setBase)) {
    for (auto& b : branches_) b = std::make_unique<Navigator>();
}

RouteTable::~RouteTable() = default;

QQuickItem* RouteTable::make(const RoutePage& page) { return factory_ ? factory_(page) : nullptr; }

// Pages the router stacked on the root are named by their path; sheets and dialogs are not.
bool RouteTable::routerPageOnRoot() const {
    return root_ && root_->canPop() && root_->topName().startsWith(QLatin1Char('/'));
}

void RouteTable::popRouterPages() {
    while (routerPageOnRoot()) root_->pop();
}

void RouteTable::showShell(int tab) {
    tab_ = tab;
    if (!shell_) {
        RoutePage shell;
        shell.path = tabPaths()[static_cast<size_t>(tab)];
        shell.screen = QStringLiteral("MainShell");
        shell_ = make(shell);
    }
    if (!tabRoots_[static_cast<size_t>(tab)]) {
        RoutePage root = match(tabPaths()[static_cast<size_t>(tab)], QVariant());
        root.screen = QStringLiteral("TabRoot");
        tabRoots_[static_cast<size_t>(tab)] = make(root);
        branches_[static_cast<size_t>(tab)]->setBase(tabPaths()[static_cast<size_t>(tab)],
                                                     tabRoots_[static_cast<size_t>(tab)]);
    }
    if (shell_) {
        shell_->setProperty("currentTab", tab);
        for (int t = 0; t < 4; ++t)
            if (QQuickItem* r = tabRoots_[static_cast<size_t>(t)]) r->setVisible(t == tab);
    }
    if (base_ != shell_ || !base_) {
        base_ = shell_;
        if (setBase_) setBase_(shell_);
    }
}

void RouteTable::go(const QString& path, const QVariant& extra) {
    const RoutePage page = resolveRoute(path, extra);
    popRouterPages();
    QPointer<QQuickItem> previous = base_;
    if (page.tab < 0) {
        tab_ = -1;
        baseLocation_ = page.path;
        QQuickItem* item = make(page);
        base_ = item;
        if (setBase_) setBase_(item);
        if (previous && previous != shell_) dropPage(previous);
        // Leaving the shell ends it and its home controller; coming back makes new ones.
        dropShell();
        notifyChanged();
        return;
    }
    showShell(page.tab);
    if (previous && previous != shell_) dropPage(previous);
    Navigator& branch = *branches_[static_cast<size_t>(page.tab)];
    while (branch.canPop()) branch.pop();
    if (QQuickItem* r = tabRoots_[static_cast<size_t>(page.tab)]) r->setProperty("routeExtra", page.extra);
    if (!page.subRoute.isEmpty()) detach(branch.push(page.path, make(page)));
    showLocation();
    notifyChanged();
}

void RouteTable::dropShell() {
    if (!shell_) return;
    for (size_t t = 0; t < branches_.size(); ++t) {
        while (branches_[t]->canPop()) branches_[t]->pop();
        branches_[t] = std::make_unique<Navigator>();
        if (tabRoots_[t]) dropPage(tabRoots_[t]);
        tabRoots_[t] = nullptr;
    }
    dropPage(shell_);
    shell_ = nullptr;
}

void RouteTable::push(const QString& path, const QVariant& extra) { detach(pushUntilPopped(path, extra)); }

QCoro::Task<> RouteTable::pushUntilPopped(QString path, QVariant extra) {
    RoutePage page = resolveRoute(path, extra);
    page.pushed = true;
    const auto alive = lifetime_.watch();
    if (page.tab >= 0 && page.tab == tab_ && !page.subRoute.isEmpty() && !routerPageOnRoot()) {
        auto pushed = branches_[static_cast<size_t>(tab_)]->push(page.path, make(page));
        showLocation();
        notifyChanged();
        (void)co_await pushed;
        if (!alive) co_return;
        // The page may have left by its own back control, past pop().
        showLocation();
        notifyChanged();
        co_return;
    }
    if (!root_) co_return;
    auto pushed = root_->push(page.path, make(page));
    notifyChanged();
    (void)co_await pushed;
    if (alive) notifyChanged();
}

bool RouteTable::canPop() const {
    if (routerPageOnRoot()) return true;
    return tab_ >= 0 && branches_[static_cast<size_t>(tab_)]->canPop();
}

bool RouteTable::pop() {
    if (routerPageOnRoot()) {
        const bool popped = root_->pop();
        notifyChanged();
        return popped;
    }
    const bool popped = tab_ >= 0 && branches_[static_cast<size_t>(tab_)]->pop();
    showLocation();
    notifyChanged();
    return popped;
}

// Until the shell's screens exist, its placeholder names the page each tab shows.
void RouteTable::showLocation() {
    if (shell_ && tab_ >= 0) shell_->setProperty("detail", location());
}

void RouteTable::closeAllSheets(QQuickItem* context) {
    QList<Navigator*> navigators;
    auto add = [&navigators](Navigator* n) {
        if (n && !navigators.contains(n)) navigators << n;
    };
    add(context ? Navigator::of(context) : nullptr);
    add(context && Navigator::rootOf(context) ? Navigator::rootOf(context) : root_.data());
    for (Navigator* n : SheetRegistry::instance().navigators()) add(n);
    for (Navigator* n : navigators)
        while (n->canPop() && n->topName() == QLatin1String("vn-sheet")) n->pop();
}

QString RouteTable::location() const {
    if (routerPageOnRoot()) return root_->topName();
    if (tab_ < 0) return baseLocation_;
    const Navigator& branch = *branches_[static_cast<size_t>(tab_)];
    return branch.canPop() ? branch.topName() : tabPaths()[static_cast<size_t>(tab_)];
}

void RouteTable::switchTab(int tab) {
    if (tab < 0 || tab > 3) tab = 3;
    popRouterPages();
    showShell(tab);
    showLocation();
    notifyChanged();
}

}  // namespace vornak
