#pragma once
// Enumerations kept in the preferences as text, with their parsing from the stored text.
#include <QString>

namespace vornak {

// Stored by member name; an unknown or absent name reads as `system` (names compare exactly).
enum class DownloadUserAgentMode { system, app };
// Stored by value text; absent or unknown reads as `system`.
enum class ThemeCode { system, light, dark };
// Stored by value text ("zh_Hant" for zhHant); absent or unknown reads as `ru`.
enum class LanguageCode { system, en, ru, fa, zh, zhHant, uk, tr, es };

QString toText(DownloadUserAgentMode m);
QString toText(ThemeCode c);
QString toText(LanguageCode c);

DownloadUserAgentMode downloadUserAgentModeFromText(const QString& text);
ThemeCode themeCodeFromText(const QString& text);
LanguageCode languageCodeFromText(const QString& text);

}  // namespace vornak
