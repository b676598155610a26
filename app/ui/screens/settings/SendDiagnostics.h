#pragma once
// Sends the diagnostics report to support, one chat message per part; the advanced page's
// send-logs row and the support chat share it.
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class ApiClient;

struct DiagnosticsDelivery {
    // Empty: the running app's report.
    std::function<QCoro::Task<QStringList>()> collect;
    // None: the account's own client.
    ApiClient* api = nullptr;
};

// True only when the backend took every part; a refused part does not stop the later ones, so the
// parts it took stay in the chat. `onCollected` runs once the report is made, before sending.
QCoro::Task<bool> sendDiagnosticsToSupport(std::function<void()> onCollected = {}, DiagnosticsDelivery delivery = {});

}  // namespace vornak
