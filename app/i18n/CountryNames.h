#pragma once
// Country names in every interface language for the countries a user can pick as residence. The
// residence screen and every other place that names a country by code read the same table.
#include "i18n/Locales.h"

#include <QString>
#include <QStringView>
#include <array>
#include <span>

namespace vornak {

struct CountryNameEntry {
    const char* code;  // two upper-case letters
    std::array<const char16_t*, kVnLangCount> names;
};

std::span<const CountryNameEntry> countryNameTable();
// By code, whatever its case and surrounding blanks; none when the code has no names.
const CountryNameEntry* findCountryNames(QStringView code);
// The name in `lang`; a code without names stands for itself, upper-cased.
QString localizedCountryName(QStringView code, VnLang lang);
// The table has names for the code.
inline bool isKnownCountryCode(QStringView code) { return findCountryNames(code) != nullptr; }

}  // namespace vornak
