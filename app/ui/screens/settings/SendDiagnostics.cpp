/*
 * Gathers the report parts, from the caller's collector when there is one, then passes them in one
 * call to the support sender.
 */
#include "ui/screens/settings/SendDiagnostics.h"

#include "backend/SupportRequests.h"
#include "connect/DiagnosticsReport.h"

namespace vornak {

QCoro::Task<bool> sendDiagnosticsToSupport(std::function<void()> onCollected, DiagnosticsDelivery delivery) {
    QStringList parts;
    if (delivery.collect) {
        auto collecting = delivery.collect();
        parts = co_await collecting;
    } else {
        auto collecting = collectDiagnosticsReport();
        parts = co_await collecting;
    }
    // An exception while collecting leaves before this, so the callback implies finished parts.
    if (onCollected) onCollected();
    auto sending = sendSupportMessage(parts, delivery.api);
    const SupportSendResult result = co_await sending;
    co_return result.sent;
}

}  // namespace vornak
