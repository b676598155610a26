#include "backend/NotificationService.h"

namespace vornak {

NotificationService& NotificationService::instance() {
    static NotificationService service;
    return service;
}

void NotificationService::setNotifier(LocalNotifier* notifier) {
    if (notifier_) notifier_->setMessageClickListener({});
    notifier_ = notifier;
    if (initialised_) listen();
}

void NotificationService::init() {
    initialised_ = true;
    listen();
}

void NotificationService::listen() {
    if (!notifier_) return;
    notifier_->setMessageClickListener([this] { onTap(lastPayload_); });
}

Status NotificationService::show(const QString& title, const QString& body, qint64, const QString& payload) {
    if (!notifier_) return failure(QStringLiteral("no notification area"));
    if (!notifier_->showMessage(title, body)) return failure(QStringLiteral("the notification was not shown"));
    lastPayload_ = payload;
    return {};
}

void NotificationService::onTap(const QString& payload) {
    try {
        if (hooks_.revealWindow) hooks_.revealWindow();
    } catch (...) {
    }
    if (payload.isEmpty() || !hooks_.openScreenLink) return;
    try {
        (void)hooks_.openScreenLink(payload);
    } catch (...) {
    }
}

}  // namespace vornak
