#include "entry/ui/ShellUiHost.h"

#include "common/Async.h"
#include "connect/HomeHooks.h"
#include "connect/HomeServicePorts.h"
#include "entry/ServiceStartList.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/ShellHome.h"
#include "log/AppLog.h"
#include "ui/shell/ConfirmDialog.h"
#include "ui/shell/Overlays.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"
#include "ui/shell/ToastHost.h"
#include "ui/shell/UrlLauncher.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <stdexcept>

namespace vornak {

// The controller listens to ToastService itself and passes its texts here; showing them through
// that service again would feed them back to the controller without end.
void ShellUiHost::showToast(const QString& text, std::optional<double> lift) {
    if (!shell_) return;
    if (!vornak::showToast(shell_, text, lift)) appLog(QStringLiteral("toast without a toast layer: ") + text);
}

QCoro::Task<bool> ShellUiHost::confirm(QString title, QString body, QString action) {
    if (!shell_) co_return false;
    try {
        auto asking = showConfirmDialog(shell_, title, body, action);
        co_return co_await asking;
    } catch (const std::exception& e) {
        appLog(QStringLiteral("confirmation declined, the dialog did not open: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

namespace {
QCoro::Task<> showAlwaysOnSheet(QQuickItem* shell) {
    ContentBuilder builder = [](QQuickItem* area) -> QQuickItem* {
        QQmlEngine* engine = qmlEngine(area);
        if (!engine) throw std::logic_error("the sheet needs the interface's engine");
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/AlwaysOnVpnSheet.qml")));
        QObject* made = component.create(engine->rootContext());
        auto* item = qobject_cast<QQuickItem*>(made);
        if (!item) {
            delete made;
            throw std::runtime_error(component.errorString().toStdString());
        }
        return item;
    };
    try {
        auto shown = showAppSheet(shell, std::move(builder));
        co_await shown;
    } catch (const std::exception& e) {
        appLog(QStringLiteral("the always-on sheet did not open: ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace

void ShellUiHost::openAlwaysOnSheet() {
    if (shell_) detach(showAlwaysOnSheet(shell_));
}

void ShellUiHost::openAppSettings() { navigateApp(QStringLiteral("/settings")); }

QCoro::Task<> ShellUiHost::openPageUntilBack(QString route) {
    auto* table = dynamic_cast<RouteTable*>(appRouter());
    if (!shell_ || !table) co_return;
    auto opening = table->pushUntilPopped(std::move(route));
    co_await opening;
}

bool ShellUiHost::openScreenByName(const QString& name) {
    const ScreenOpeningHook& open = screenOpeningHook();
    return shell_ && open && open(name);
}

bool ShellUiHost::openExternal(const QString& address) { return UrlLauncher::instance().openExternal(address); }

void installShellHomeController(HomePartsMaker makeParts) {
    HomeHooks hooks = homeHooks();
    hooks.initHomeServices = [](HomeController& controller) {
        // The shortcut step needs the shell's context; the controller lives exactly as long as it.
        QPointer<HomeController> alive(&controller);
        ServiceStartList::instance().setHomeMounted([alive] { return alive && !alive->disposed(); });
        detach(ServiceStartList::instance().startServicesOnce());
    };
    installHomeHooks(std::move(hooks));

    setHomeControllerFactory([makeParts = std::move(makeParts)](QQuickItem* shell) -> QObject* {
        auto* host = new ShellUiHost(shell);
        // Parented at birth: its start order runs inside the constructor and must see the shell.
        auto* controller = new HomeController(makeParts(*host), shell);
        // Destroyed after the controller's own destructor has disposed it.
        host->setParent(controller);
        return controller;
    });
}

}  // namespace vornak
