#include "log/AppLog.h"

#include "common/AppPaths.h"
#include "common/Clock.h"

#include <QFile>

namespace vornak {

void appLog(const QString& text) {
    const auto path = AppPaths::supportFile(QStringLiteral("vornak-diag.log"));
    if (!path) return;
    QFile f(*path);
    if (!f.open(QIODevice::Append)) return;
    f.write((clock().nowLocal().toString(Qt::ISODateWithMs) + QStringLiteral("  ") + text + QLatin1Char('\n')).toUtf8());
}

}  // namespace vornak
