#pragma once
// The main text catalogue: one accessor per message, the texts of one locale. The Russian catalogue
// shows the Russian texts; every other locale shows its own text where the data has one and the
// English text otherwise.
#include "i18n/LocaleRules.h"
#include "i18n/Locales.h"
#include "i18n/MessageTable.h"
#include "i18n/generated/MessageTables.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace vornak {

class UiStrings {
public:
    explicit UiStrings(VnLang locale) : locale_(locale) {}

    VnLang locale() const { return locale_; }
    // The Russian text for the Russian catalogue, the English one for every other locale.
    QString chooseRuEn(const QString& ru, const QString& en) const { return locale_ == VnLang::ru ? ru : en; }

#include "i18n/generated/UiStringsAccessors.inc"

    // The message's table entry, and the template of one of its parts as this catalogue shows it
    // (the locale's own text, else English).
    static const i18n::MessageInfo& info(i18n::UiMsg msg);
    QString templateOf(i18n::UiMsg msg, int part) const;
    QString format(i18n::UiMsg msg, int part, std::initializer_list<i18n::Arg> args) const;
    QString formatPart(i18n::UiMsg msg, const char* part, std::initializer_list<i18n::Arg> args) const;

private:
    // The part named by the plural category of n in the rule this locale's parts follow
    // (one/few/many or one/other).
    const char* pluralPart(i18n::UiMsg msg, qint64 n) const;
    // Whether the message shows its Russian or English text here (a locale without a text of its
    // own shows the English one, with the English text's rules).
    bool showsRuEnText(i18n::UiMsg msg) const;

    VnLang locale_;
};

// The catalogue of the current locale. Callers use it for one text and keep nothing: the object
// is replaced when the resolved locale changes.
std::shared_ptr<const UiStrings> currentStrings();
std::shared_ptr<const UiStrings> stringsForLocale(VnLang locale);

}  // namespace vornak
