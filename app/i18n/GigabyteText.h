#pragma once
// The short gigabyte figure of every quota text, written with the locale's decimal mark.
#include "i18n/Locales.h"

#include <QString>

namespace vornak {

// A byte count in gigabytes of 2^30 bytes: "0" below one byte, whole numbers from 10 on, else one
// decimal without a trailing ".0"; a decimal comma where the locale writes one (`usesDecimalComma`).
// Without a locale: the current interface locale.
QString formatGigabytes(qint64 bytes, VnLang lang);
QString formatGigabytes(qint64 bytes);

}  // namespace vornak
