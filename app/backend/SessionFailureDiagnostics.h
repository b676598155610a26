#pragma once
// The bracketed suffix of a failed /session fetch's log line: which endpoint, what the VPN did
// meanwhile, and how long it took.
#include <QList>
#include <QString>
#include <optional>

namespace vornak {

struct SessionFailureFacts {
    QString endpointKind;
    int endpointPosition = 0;
    QString vpnStateThen;  // VpnActionState names
    QString vpnStateNow;
    bool vpnServiceStarted = false;
    QList<int> commandsDuring;  // VpnCommandLog::commandsSince(count when the request began)
    int runningCommandThen = 0;
    std::optional<qint64> requestMs;  // none when no request was sent
    qint64 stepMs = 0;
};

QString sessionFailureDiagnostics(const SessionFailureFacts& facts);

// Seconds with one decimal and a decimal comma, then " с" (1500 → "1,5 с").
QString secondsText(qint64 ms);

}  // namespace vornak
