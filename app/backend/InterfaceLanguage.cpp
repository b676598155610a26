#include "backend/InterfaceLanguage.h"

#include "i18n/Locales.h"

namespace vornak {

QString interfaceLanguageCode() { return vnLangCode(currentUiLocale()); }

}  // namespace vornak
