#include "ui/screens/onboarding/LanguageList.h"

#include <QVariantMap>

namespace vornak {

QList<LanguageRow> languageRows(std::optional<VnLang> highlighted) {
    QList<LanguageRow> rows;
    for (VnLang lang : supportedUiLocales()) {
        const QString native = vnLangNativeName(lang);
        const QString english = QString::fromLatin1(vnLangInfo(lang).englishName);
        rows << LanguageRow{lang,
                            native,
                            english == native ? QString() : english,
                            isRightToLeft(lang),
                            highlighted == lang,
                            lang == VnLang::ru};
    }
    return rows;
}

QVariantList languageRowsForQml(std::optional<VnLang> highlighted) {
    return languageRowsForQml(languageRows(highlighted));
}

QVariantList languageRowsForQml(const QList<LanguageRow>& rows) {
    QVariantList out;
    for (const LanguageRow& r : rows) {
        out << QVariantMap{
            {"lang", static_cast<int>(r.lang)}, {"code", vnLangCode(r.lang)}, {"nativeName", r.nativeName},
            {"englishName", r.englishName},     {"rtl", r.rightToLeft},       {"selected", r.selected},
            {"autofocus", r.autofocus}};
    }
    return out;
}

}  // namespace vornak
