#include "i18n/GigabyteText.h"

#include <cmath>

namespace vornak {

QString formatGigabytes(qint64 bytes, VnLang lang) {
    if (bytes < 1) return QStringLiteral("0");
    const double gigabytes = static_cast<double>(bytes) / 1073741824.0;
    QString text;
    if (gigabytes >= 10) {
        text = QString::number(static_cast<qint64>(std::round(gigabytes)));
    } else {
        // Rounded to tenths first, so 9.96 becomes "10" and never "10.0".
        const double tenths = std::round(gigabytes * 10.0);
        text = QString::number(tenths / 10.0, 'f', 1);
        if (text.endsWith(QLatin1String(".0"))) text.chop(2);
    }
    if (usesDecimalComma(lang)) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString formatGigabytes(qint64 bytes) { return formatGigabytes(bytes, currentUiLocale()); }

}  // namespace vornak
