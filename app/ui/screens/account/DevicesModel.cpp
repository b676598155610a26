#include "ui/screens/account/DevicesModel.h"

#include "common/Clock.h"
#include "i18n/LanguageChanges.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/AccountTexts.h"

#include <QVariantMap>

namespace vornak {
namespace {

DevicesPageModel::Fetch servicesFetch() {
    return []() -> QCoro::Task<std::optional<DevicesInfo>> {
        const auto fetch = AccountServices::instance().fetchDevices;
        if (!fetch) co_return std::nullopt;
        co_return co_await fetch();
    };
}

}  // namespace

DevicesModel::DevicesModel(QObject* parent) : QObject(parent), pageModel_(servicesFetch()) {
    stateWatch_ = pageModel_.subscribe([this](const DevicesPageState&) { emit changed(); });
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &DevicesModel::changed);
}

DevicesModel::~DevicesModel() = default;

bool DevicesModel::empty() const {
    const auto& info = pageModel_.state().info;
    return info && info->devices.isEmpty();
}

QString DevicesModel::counter() const {
    const auto& info = pageModel_.state().info;
    if (!info) return QString();
    return devicesCounterText(info->used, info->limit, *currentStrings());
}

QVariantList DevicesModel::rows() const {
    QVariantList rows;
    const auto& info = pageModel_.state().info;
    if (!info) return rows;
    const auto strings = currentStrings();
    const QDateTime now = clock().nowUtc();
    for (const DeviceEntry& d : info->devices) {
        rows << QVariantMap{
            {QStringLiteral("id"), d.id},
            {QStringLiteral("name"), d.name},
            {QStringLiteral("title"), deviceTitle(d)},
            {QStringLiteral("info"), deviceInfoLine(d, now, *strings)},
            {QStringLiteral("icon"), deviceIconName(d.platform)},
            {QStringLiteral("current"), d.current},
            {QStringLiteral("canUnbind"), !d.current},
        };
    }
    return rows;
}

std::optional<DeviceEntry> DevicesModel::device(qint64 id) const {
    const auto& info = pageModel_.state().info;
    if (!info) return std::nullopt;
    for (const DeviceEntry& d : info->devices)
        if (d.id == id) return d;
    return std::nullopt;
}

void DevicesModel::load() { detach(loadNow()); }
void DevicesModel::rename(qint64 id, QQuickItem* page) { detach(renameNow(id, page)); }
void DevicesModel::unbind(qint64 id, QQuickItem* page) { detach(unbindNow(id, page)); }

QCoro::Task<> DevicesModel::loadNow() { co_await pageModel_.load(); }

QCoro::Task<> DevicesModel::renameNow(qint64 id, QPointer<QQuickItem> page) {
    const std::optional<DeviceEntry> entry = device(id);
    const AccountServices services = AccountServices::instance();
    if (!entry || !services.askDeviceName || !services.renameDevice) co_return;
    const auto alive = lifetime_.watch();
    const std::optional<QString> name = co_await services.askDeviceName(page.data(), entry->name);
    if (!alive || !page || !name) co_return;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty()) co_return;
    const bool renamed = co_await services.renameDevice(id, trimmed);
    if (!alive || !page) co_return;
    if (renamed)
        co_await loadNow();
    else
        emit toastRequested(currentStrings()->deviceRenameFailed());
}

QCoro::Task<> DevicesModel::unbindNow(qint64 id, QPointer<QQuickItem> page) {
    const std::optional<DeviceEntry> entry = device(id);
    const AccountServices services = AccountServices::instance();
    // This device leaves the account by signing out, never from its own list.
    if (!entry || entry->current || !services.confirm || !services.deleteDevice) co_return;
    const auto alive = lifetime_.watch();
    const auto strings = currentStrings();
    const bool confirmed = co_await services.confirm(page.data(), strings->unbindDeviceConfirm(),
                                                     strings->unbindDeviceConfirmBody(), strings->unbindDevice());
    if (!alive || !page || !confirmed) co_return;
    const bool removed = co_await services.deleteDevice(id);
    if (!alive || !page) co_return;
    if (!removed) {
        emit toastRequested(currentStrings()->unbindDeviceFailed());
        co_return;
    }
    co_await loadNow();
    if (!alive || !page) co_return;
    if (services.syncSession) co_await services.syncSession();
}

}  // namespace vornak
