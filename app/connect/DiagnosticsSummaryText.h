#pragma once
// The connection details a user copies from the place card for support: eight "label: value"
// lines (place, server, protocol, latency, connected time, version, platform, network). Values the
// card lacks read "—".
#include <QString>
#include <optional>

namespace vornak {

// What the card shows; empty texts and a missing time count as missing.
struct DiagnosticsSummary {
    QString placeLine;
    QString serverName;  // a leading flag is left out
    QString protocolLine;
    QString latencyText;
    QString timeLabel;  // the card's own label of the connected time
    std::optional<qint64> connectedSeconds;
};

// Hours (two digits at least, past 24 too), minutes and seconds; a negative time reads as zero.
QString connectedClockText(qint64 seconds);

// `linkKindName`: the current network kind's name ("wifi", "any" …); `appVersion` as the card
// shows it.
QString diagnosticsSummaryText(const DiagnosticsSummary& card, const QString& linkKindName, const QString& appVersion);

}  // namespace vornak
