#include "entry/TrayService.h"

#include "backend/AppBuildConfig.h"
#include "common/Async.h"
#include "i18n/AppLocalizations.h"

#include <stdexcept>

namespace vornak {
namespace {

struct KeyName {
    TrayMenuKey key;
    const char* name;
};
constexpr KeyName kKeys[] = {{TrayMenuKey::startVpn, "startVpn"},
                             {TrayMenuKey::stopVpn, "stopVpn"},
                             {TrayMenuKey::showApp, "showApp"},
                             {TrayMenuKey::quitApp, "quitApp"},
                             {TrayMenuKey::quitAndStopVpn, "quitAndStopVpn"}};

QString nameOf(TrayMenuKey key) {
    for (const auto& k : kKeys)
        if (k.key == key) return QString::fromLatin1(k.name);
    return {};
}

}  // namespace

std::optional<TrayMenuKey> trayMenuKeyFromName(const QString& name) {
    for (const auto& k : kKeys)
        if (name == QLatin1String(k.name)) return k.key;
    return std::nullopt;
}

TrayService& TrayService::instance() {
    static TrayService service;
    return service;
}

QString TrayService::label(TrayMenuKey key) const {
    if (hooks_.label) return hooks_.label(key);
    const AppLocalizations texts = appLocalizationsNoContext();
    switch (key) {
        case TrayMenuKey::startVpn:
            return texts.startVpn();
        case TrayMenuKey::stopVpn:
            return texts.stopVpn();
        case TrayMenuKey::showApp:
            return texts.showApp(appBuildConfig().displayName);
        case TrayMenuKey::quitApp:
            return texts.quit();
        case TrayMenuKey::quitAndStopVpn:
            return texts.quitAndStopVpn();
    }
    return {};
}

QCoro::Task<> TrayService::start() {
    if (listening_) co_return;
    if (!icon_) throw std::runtime_error("no tray icon");
    icon_->setListener([this](const TrayEvent& event) { detach(handle(event)); });
    listening_ = true;
}

void TrayService::stopListening() {
    if (!listening_) return;
    if (icon_) icon_->setListener({});
    listening_ = false;
}

QCoro::Task<> TrayService::buildMenu() {
    if (!icon_) throw std::runtime_error("no tray icon");
    const bool up = vpn().isUp();
    const QString base = hooks_.dataDir.isEmpty() ? QString() : hooks_.dataDir + QLatin1Char('/');
    icon_->setIcon(base + (up ? QStringLiteral("assets/icon/tray_running.ico")
                              : QStringLiteral("assets/icon/tray_not_running.ico")));
    const TrayMenuKey toggle = up ? TrayMenuKey::stopVpn : TrayMenuKey::startVpn;
    QList<TrayMenuItem> items;
    items << TrayMenuItem{nameOf(toggle), label(toggle)};
    items << TrayMenuItem{QString(), QString(), true};
    items << TrayMenuItem{nameOf(TrayMenuKey::showApp), label(TrayMenuKey::showApp)};
    items << TrayMenuItem{nameOf(TrayMenuKey::quitApp), label(TrayMenuKey::quitApp)};
    menu_ = icon_->setContextMenu(items);
    co_return;
}

QCoro::Task<> TrayService::handle(TrayEvent event) {
    switch (event.kind) {
        case TrayEventKind::leftDown:
        case TrayEventKind::rightDown:
            if (icon_) icon_->popUpContextMenu();
            co_return;
        case TrayEventKind::leftUp:
        case TrayEventKind::rightUp:
            co_return;
        case TrayEventKind::menuItemClick:
            break;
    }
    std::optional<TrayMenuKey> key;
    for (const TrayMenuItem& item : menu_)
        if (!item.separator && item.id == event.itemId) key = trayMenuKeyFromName(item.key);
    if (!key) co_return;
    // Failures of the VPN commands are the service's to log; the exit follows the stop regardless.
    auto guarded = [this](QString reason, bool start) -> QCoro::Task<> {
        // The tray is a person's hand: automatic starts decided before this click give way to it.
        vpn().notePersonCommand();
        try {
            if (start) {
                auto run = vpn().ensureStarted(reason);
                co_await run;
            } else {
                auto run = vpn().requestStop(reason);
                co_await run;
            }
        } catch (...) {
        }
    };
    switch (*key) {
        case TrayMenuKey::startVpn: {
            auto run = guarded(QStringLiteral("трей"), true);
            co_await run;
            break;
        }
        case TrayMenuKey::stopVpn: {
            auto run = guarded(QStringLiteral("трей"), false);
            co_await run;
            break;
        }
        case TrayMenuKey::showApp:
            hooks_.showWindow();
            break;
        case TrayMenuKey::quitApp:
        case TrayMenuKey::quitAndStopVpn: {
            auto run = guarded(*key == TrayMenuKey::quitApp ? QStringLiteral("трей: выход из приложения")
                                                            : QStringLiteral("трей: выход с остановкой"),
                               false);
            co_await run;
            hooks_.requestExit();
            break;
        }
    }
}

}  // namespace vornak
