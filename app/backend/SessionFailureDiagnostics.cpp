#include "backend/SessionFailureDiagnostics.h"

#include <QStringList>

namespace vornak {
namespace {

bool transitional(const QString& state) {
    return state == QLatin1String("preparing") || state == QLatin1String("connecting") ||
           state == QLatin1String("disconnecting");
}

QString kindLabel(const QString& kind) {
    const QString k = kind.trimmed().toLower();
    if (k.isEmpty()) return QStringLiteral("не выбрана");
    if (k == QLatin1String("direct") || k == QLatin1String("mirror") || k == QLatin1String("cdn") || k == QLatin1String("ip"))
        return k;
    return QStringLiteral("другая");
}

}  // namespace

QString secondsText(qint64 ms) {
    const qint64 tenths = (ms + 50) / 100;
    return QString::number(tenths / 10) + QLatin1Char(',') + QString::number(tenths % 10) + QStringLiteral(" с");
}

QString sessionFailureDiagnostics(const SessionFailureFacts& f) {
    QStringList parts;
    QString where = QStringLiteral("точка ") + kindLabel(f.endpointKind);
    if (f.endpointPosition >= 1) where += QStringLiteral(" api-") + QString::number(f.endpointPosition);
    parts << where;

    if (f.vpnServiceStarted) {
        const bool changed = f.vpnStateThen != f.vpnStateNow;
        parts << (changed ? QStringLiteral("VPN при запросе ") + f.vpnStateThen + QStringLiteral(" → сейчас ") + f.vpnStateNow
                          : QStringLiteral("VPN ") + f.vpnStateNow);
        if (transitional(f.vpnStateThen) && f.runningCommandThen != 0)
            parts << QStringLiteral("шла команда VPN ") + QString::number(f.runningCommandThen);
        if (f.commandsDuring.size() == 1) {
            parts << QStringLiteral("за время запроса команда VPN ") + QString::number(f.commandsDuring.first());
        } else if (f.commandsDuring.size() >= 2) {
            QStringList numbers;
            for (int n : f.commandsDuring) numbers << QString::number(n);
            parts << QStringLiteral("за время запроса команды VPN ") + numbers.join(QStringLiteral(", "));
        } else if (changed && !transitional(f.vpnStateThen)) {
            parts << QStringLiteral("своих команд VPN за время запроса не было");
        } else if (changed && f.runningCommandThen == 0) {
            parts << QStringLiteral("переход VPN начался до запроса");
        }
    } else {
        parts << QStringLiteral("VPN не отслеживается");
    }

    if (!f.requestMs) {
        parts << QStringLiteral("до запроса не дошло, шаг ") + secondsText(f.stepMs);
    } else {
        QString d = secondsText(*f.requestMs);
        if (f.stepMs - *f.requestMs >= 1000) d += QStringLiteral(" (весь шаг ") + secondsText(f.stepMs) + QLatin1Char(')');
        parts << d;
    }
    return QStringLiteral(" [") + parts.join(QStringLiteral("; ")) + QLatin1Char(']');
}

}  // namespace vornak
