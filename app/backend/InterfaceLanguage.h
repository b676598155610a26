#pragma once
// The interface language as backend requests name it ("ru", "zh-Hant", ...).
#include <QString>

namespace vornak {

// The code of the current interface locale; read anew for every request, so a switch of the
// language shows in the next one.
QString interfaceLanguageCode();

}  // namespace vornak
