#pragma once
// The app's routes: the pages of the root navigator, the redirects, the route extras, and the main
// shell with its four tab branches, each keeping its own page stack while the user switches tabs.
// Pages come from a factory (a placeholder stands in for a screen that is not built yet); the table
// deletes the pages it no longer shows, and tells its listeners after every change of location.
#include "common/Async.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Router.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

namespace vornak {

// One resolved location.
struct RoutePage {
    QString path;      // after the redirects
    QString screen;    // e.g. "LoginScreen"; "RouteParamsErrorPage" or "RouterErrorPage" for errors
    QVariant extra;    // what the route hands the screen
    int tab = -1;      // the shell's branch (home, countries, plan, more), -1 outside the shell
    QString subRoute;  // a branch's page under its tab path ("routing", "account", ...)
    bool fullScreenDialog = false;
    bool dialogPage = false;
    QString error;        // the error page's text
    bool pushed = false;  // opened over another page, so it can go back
};

class CountryListController;

// The network check's controller in a route's extra value: a `CountryListController*` itself, or
// a QObject that is one; none for anything else.
CountryListController* countryListControllerOf(const QVariant& extra);

// The tab paths in branch order.
const std::array<QString, 4>& tabPaths();

// Matches `path` and follows the redirects (at most 5).
RoutePage resolveRoute(const QString& path, const QVariant& extra = QVariant());

class RouteTable final : public Router {
public:
    // Makes the page item of a resolved location (the table owns nothing it makes; the items are
    // parented to their host).
    using PageFactory = std::function<QQuickItem*(const RoutePage& page)>;
    // Shows a page as the routed content (the app frame's page slot).
    using SetBase = std::function<void(QQuickItem* page)>;

    RouteTable(Navigator* root, PageFactory factory, SetBase setBase);
    ~RouteTable() override;

    void go(const QString& path, const QVariant& extra = QVariant()) override;
    void push(const QString& path, const QVariant& extra = QVariant()) override;
    // As push; completes when the pushed page is popped again (at once when nothing was pushed).
    QCoro::Task<> pushUntilPopped(QString path, QVariant extra = QVariant()) override;
    bool canPop() const override;
    bool pop() override;
    void closeAllSheets(QQuickItem* context) override;
    QString location() const override;

    // The shell's tab bar: shows the branch with the stack it kept.
    void switchTab(int tab);
    int currentTab() const { return tab_; }
    Navigator* root() const { return root_; }
    Navigator* branch(int tab) const { return branches_[static_cast<size_t>(tab)].get(); }

private:
    QQuickItem* make(const RoutePage& page);
    bool routerPageOnRoot() const;
    void popRouterPages();
    void showShell(int tab);
    void showLocation();
    void dropShell();

    QPointer<Navigator> root_;
    PageFactory factory_;
    SetBase setBase_;
    std::array<std::unique_ptr<Navigator>, 4> branches_;
    std::array<QPointer<QQuickItem>, 4> tabRoots_;
    QPointer<QQuickItem> shell_;
    QPointer<QQuickItem> base_;
    QString baseLocation_;
    int tab_ = -1;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
