#include "common/IntegerText.h"

namespace vornak {

std::optional<qint64> parseIntegerText(const QString& text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // QString's own reading would take blanks or a second sign here.
    if (t.isEmpty() || !t.front().isLetterOrNumber()) return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok, base);
    if (!ok) return std::nullopt;
    return negative ? -n : n;
}

}  // namespace vornak
