#include "storage/PreferenceValues.h"

#include <array>
#include <utility>

namespace vornak {
namespace {

template <typename E, std::size_t N>
E fromText(const std::array<std::pair<E, const char*>, N>& members, const QString& text, E fallback) {
    for (const auto& [member, name] : members)
        if (text == QLatin1String(name)) return member;
    return fallback;
}

template <typename E, std::size_t N>
QString toTextOf(const std::array<std::pair<E, const char*>, N>& members, E value) {
    for (const auto& [member, name] : members)
        if (member == value) return QString::fromLatin1(name);
    return {};
}

constexpr std::array<std::pair<DownloadUserAgentMode, const char*>, 2> kUserAgentModes = {
    {{DownloadUserAgentMode::system, "system"}, {DownloadUserAgentMode::app, "app"}}};
constexpr std::array<std::pair<ThemeCode, const char*>, 3> kThemeCodes = {
    {{ThemeCode::system, "system"}, {ThemeCode::light, "light"}, {ThemeCode::dark, "dark"}}};
constexpr std::array<std::pair<LanguageCode, const char*>, 9> kLanguageCodes = {{{LanguageCode::system, "system"},
                                                                                 {LanguageCode::en, "en"},
                                                                                 {LanguageCode::ru, "ru"},
                                                                                 {LanguageCode::fa, "fa"},
                                                                                 {LanguageCode::zh, "zh"},
                                                                                 {LanguageCode::zhHant, "zh_Hant"},
                                                                                 {LanguageCode::uk, "uk"},
                                                                                 {LanguageCode::tr, "tr"},
                                                                                 {LanguageCode::es, "es"}}};

}  // namespace

QString toText(DownloadUserAgentMode m) { return toTextOf(kUserAgentModes, m); }
QString toText(ThemeCode c) { return toTextOf(kThemeCodes, c); }
QString toText(LanguageCode c) { return toTextOf(kLanguageCodes, c); }

DownloadUserAgentMode downloadUserAgentModeFromText(const QString& text) {
    return fromText(kUserAgentModes, text, DownloadUserAgentMode::system);
}
ThemeCode themeCodeFromText(const QString& text) { return fromText(kThemeCodes, text, ThemeCode::system); }
LanguageCode languageCodeFromText(const QString& text) { return fromText(kLanguageCodes, text, LanguageCode::ru); }

}  // namespace vornak
