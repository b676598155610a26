#include "connect/DiagnosticsSummaryText.h"

#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"

#include <QStringList>
#include <algorithm>

namespace vornak {

namespace {

const QString kMissing = QStringLiteral("—");

QString orMissing(const QString& value) { return value.trimmed().isEmpty() ? kMissing : value; }

}  // namespace

QString connectedClockText(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString diagnosticsSummaryText(const DiagnosticsSummary& card, const QString& linkKindName, const QString& appVersion) {
    const auto strings = currentStrings();
    const auto line = [](const QString& label, const QString& value) { return label + QStringLiteral(": ") + value; };
    return QStringList{
        line(strings->countryLabel(), orMissing(card.placeLine)),
        line(strings->serverLabel(), orMissing(stripLeadingFlag(card.serverName).trimmed())),
        line(strings->protocolLabel(), orMissing(card.protocolLine)),
        line(strings->pingLabel(), orMissing(card.latencyText)),
        line(orMissing(card.timeLabel), card.connectedSeconds ? connectedClockText(*card.connectedSeconds) : kMissing),
        line(strings->versionLabel(), orMissing(appVersion)),
        line(strings->devicePlatformLabel(), QStringLiteral("windows")),
        line(strings->networkLabel(), orMissing(linkKindName)),
    }
        .join(QLatin1Char('\n'));
}

}  // namespace vornak
