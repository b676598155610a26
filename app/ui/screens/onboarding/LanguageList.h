#pragma once
// The eight interface languages as the language screen and the language sheet list them.
#include "i18n/Locales.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace vornak {

struct LanguageRow {
    VnLang lang;
    QString nativeName;
    // Empty where it would repeat the native name.
    QString englishName;
    bool rightToLeft = false;
    bool selected = false;
    // Only the first row takes the keyboard focus when the list appears.
    bool autofocus = false;
};

QList<LanguageRow> languageRows(std::optional<VnLang> highlighted);
// As maps for QML: "lang" (index), "code", "nativeName", "englishName", "rtl", "selected", "autofocus".
QVariantList languageRowsForQml(std::optional<VnLang> highlighted);
QVariantList languageRowsForQml(const QList<LanguageRow>& rows);

}  // namespace vornak
