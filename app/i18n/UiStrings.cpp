#include "i18n/UiStrings.h"

#include "i18n/TextDirection.h"

namespace vornak {

using i18n::UiMsg;

namespace {

constexpr int kEnglishColumn = static_cast<int>(VnLang::en);

struct Cache {
    std::optional<VnLang> locale;
    std::shared_ptr<const UiStrings> strings;
};

Cache& cache() {
    static Cache value;
    return value;
}

}  // namespace

const i18n::MessageInfo& UiStrings::info(UiMsg msg) { return i18n::kUiMessages[static_cast<int>(msg)]; }

QString UiStrings::templateOf(UiMsg msg, int part) const {
    const auto& m = info(msg);
    const char16_t* t = i18n::partText(m, part, static_cast<int>(locale_));
    if (!t && locale_ != VnLang::ru) t = i18n::partText(m, part, kEnglishColumn);
    return t ? QString::fromUtf16(t) : QString();
}

QString UiStrings::format(UiMsg msg, int part, std::initializer_list<i18n::Arg> args) const {
    const auto& m = info(msg);
    int column = static_cast<int>(locale_);
    if (!i18n::partText(m, part, column)) column = kEnglishColumn;
    return i18n::fillTemplate(templateOf(msg, part), m, column, args, i18n::textFlowFor(isRightToLeft(locale_)));
}

QString UiStrings::formatPart(UiMsg msg, const char* part, std::initializer_list<i18n::Arg> args) const {
    return format(msg, i18n::partIndex(info(msg), part), args);
}

const char* UiStrings::pluralPart(UiMsg msg, qint64 n) const {
    return i18n::pluralPartName(info(msg), static_cast<int>(locale_), n);
}

bool UiStrings::showsRuEnText(UiMsg msg) const {
    return locale_ == VnLang::ru || locale_ == VnLang::en || !i18n::hasColumnText(info(msg), static_cast<int>(locale_));
}

std::shared_ptr<const UiStrings> stringsForLocale(VnLang locale) {
    // The Russian and English catalogues are built anew; the other locales are constants.
    if (locale == VnLang::ru || locale == VnLang::en) return std::make_shared<const UiStrings>(locale);
    static const std::array<std::shared_ptr<const UiStrings>, kVnLangCount> constants = [] {
        std::array<std::shared_ptr<const UiStrings>, kVnLangCount> all;
        for (VnLang l : supportedUiLocales()) all[static_cast<int>(l)] = std::make_shared<const UiStrings>(l);
        return all;
    }();
    return constants[static_cast<int>(locale)];
}

std::shared_ptr<const UiStrings> currentStrings() {
    const VnLang locale = currentUiLocale();
    Cache& c = cache();
    if (c.strings && c.locale == locale) return c.strings;
    c.strings = stringsForLocale(locale);
    c.locale = locale;
    return c.strings;
}

}  // namespace vornak
