#include "ui/screens/account/AccountServices.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "common/ToastService.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/shell/ConfirmDialog.h"
#include "ui/shell/Overlays.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <stdexcept>

namespace vornak {
namespace {

QCoro::Task<std::optional<QString>> askDeviceNameInSheet(QQuickItem* context, QString currentName) {
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine) co_return std::nullopt;
    ContentBuilder builder = [engine, currentName](QQuickItem*) -> QQuickItem* {
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/DeviceRenameSheet.qml")));
        QObject* object = component.createWithInitialProperties({{QStringLiteral("name"), currentName}});
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item) {
            delete object;
            throw std::runtime_error(component.errorString().toStdString());
        }
        return item;
    };
    Navigator::Result result;
    try {
        result = co_await showAppSheet(context, builder);
    } catch (const std::exception&) {
        // No sheet could open over this page: nothing was entered.
        co_return std::nullopt;
    }
    if (!result || result->typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result->toString();
}

}  // namespace

AccountServices AccountServices::process() {
    AccountServices s;
    s.session = [] { return SessionSync::instance().currentData(); };
    s.watchSession = [](std::function<void()> listener) {
        return SessionSync::instance().dataVersion().subscribe(
            [fn = std::move(listener)](const qint64&) { fn(); });
    };
    s.email = [] { return ApiClient::instance().accountEmail().value_or(QString()).trimmed(); };
    s.isSignedIn = [] { return ApiClient::instance().isSignedIn(); };
    s.fetchDevices = [] { return DevicesService::instance().fetchDevices(); };
    s.renameDevice = [](qint64 id, QString name) { return DevicesService::instance().renameDevice(id, name); };
    s.deleteDevice = [](qint64 id) { return DevicesService::instance().deleteDevice(id); };
    s.syncSession = []() -> QCoro::Task<> { (void)co_await SessionSync::instance().sync(); };
    s.applyReferral = [](QString code) { return ReferralService::instance().applyReferral(code); };
    s.lookupTvCode = [](QString code) -> QCoro::Task<TvCodeInfo> {
        TvSignIn tv;
        co_return co_await tv.lookupCode(code);
    };
    s.decideTv = [](QString code, bool approve) -> QCoro::Task<TvDecision> {
        TvSignIn tv;
        co_return co_await (approve ? tv.approve(code) : tv.deny(code));
    };
    s.confirm = [](QQuickItem* context, QString title, QString body, QString confirmLabel) {
        return showConfirmDialog(context, title, body, confirmLabel);
    };
    s.askDeviceName = askDeviceNameInSheet;
    s.deletionEnv = [] { return processAccountPageEnv(); };
    s.appToast = [](const QString& text) { ToastService::instance().show(text); };
    return s;
}

AccountServices& AccountServices::instance() {
    static AccountServices services = process();
    return services;
}

void copyWithToast(const QString& text, bool isCode) {
    const AccountServices& services = AccountServices::instance();
    RoutingShareClipboard& clipboard = services.clipboard ? *services.clipboard : RoutingShareClipboard::system();
    try {
        clipboard.copy(text);
    } catch (const std::exception&) {
        // Nothing reached the clipboard: saying it did would mislead.
        return;
    }
    const auto strings = currentStrings();
    if (services.appToast) services.appToast(isCode ? strings->referralCodeCopied() : strings->linkCopied());
}

}  // namespace vornak
