#include "ui/shell/ControlRules.h"

#include <QLocale>
#include <QQmlEngine>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace vornak {

qreal progressFraction(qreal value) {
    if (std::isnan(value)) return 0;
    return std::clamp<qreal>(value, 0.0, 1.0);
}

QString flagCode(const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.size() != 2) return {};
    return trimmed.toUpper();
}

FlagStripes flagStripes(const QString& upperCode) {
    struct Entry {
        const char* code;
        bool vertical;
        std::initializer_list<const char*> colors;
    };
    static const Entry entries[] = {
        {"AM", false, {"#D90012", "#0033A0", "#F2A800"}}, {"AT", false, {"#C8102E", "#FFFFFF", "#C8102E"}},
        {"BE", true, {"#000000", "#FDDA24", "#EF3340"}},  {"BG", false, {"#FFFFFF", "#00966E", "#D62612"}},
        {"DE", false, {"#000000", "#DD0000", "#FFCE00"}}, {"EE", false, {"#0072CE", "#000000", "#FFFFFF"}},
        {"FR", true, {"#002395", "#FFFFFF", "#ED2939"}},  {"HU", false, {"#CE2939", "#FFFFFF", "#477050"}},
        {"IE", true, {"#169B62", "#FFFFFF", "#FF883E"}},  {"IT", true, {"#009246", "#FFFFFF", "#CE2B37"}},
        {"LT", false, {"#FDB913", "#006A44", "#C1272D"}}, {"LU", false, {"#EF3340", "#FFFFFF", "#00A3E0"}},
        {"NG", true, {"#008751", "#FFFFFF", "#008751"}},  {"NL", false, {"#AE1C28", "#FFFFFF", "#21468B"}},
        {"PL", false, {"#FFFFFF", "#DC143C"}},            {"RO", true, {"#002B7F", "#FCD116", "#CE1126"}},
        {"RU", false, {"#FFFFFF", "#0039A6", "#D52B1E"}}, {"UA", false, {"#0057B7", "#FFD700"}},
        {"ID", false, {"#CE1126", "#FFFFFF"}},            {"MC", false, {"#CE1126", "#FFFFFF"}},
    };
    for (const Entry& e : entries) {
        if (upperCode != QLatin1String(e.code)) continue;
        FlagStripes out;
        out.vertical = e.vertical;
        for (const char* color : e.colors) out.colors << QLatin1String(color);
        return out;
    }
    return {};
}

qreal settingsBodyWidth(qreal available) { return available >= 840 ? std::min<qreal>(available, 720) : available; }

int dividerCount(int rows) { return rows >= 2 ? rows - 1 : 0; }

bool primaryButtonEnabled(bool hasAction, bool busy) { return hasAction && !busy; }

bool secondaryButtonEnabled(bool hasAction, bool busy, bool loadingWithLabel) {
    return hasAction && !busy && !loadingWithLabel;
}

QString primaryButtonLabel(const QString& label, const QString& languageCode) {
    QString code = languageCode;
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (code.isEmpty() || code == QLatin1String("system")) return QLocale::system().toUpper(label);
    return QLocale(code).toUpper(label);
}

UiRules* UiRules::create(QQmlEngine*, QJSEngine*) { return new UiRules(); }

QVariantMap UiRules::flagStripes(const QString& upperCode) const {
    const FlagStripes stripes = vornak::flagStripes(upperCode);
    return {{QStringLiteral("vertical"), stripes.vertical}, {QStringLiteral("colors"), stripes.colors}};
}

qreal UiRules::progressFraction(const QVariant& value) const {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return vornak::progressFraction(ok ? number : std::nan(""));
}

}  // namespace vornak
