#include "i18n/TextSettings.h"

namespace vornak {

namespace {
TextSettings& current() {
    static TextSettings value;
    return value;
}
}  // namespace

const TextSettings& textSettings() { return current(); }
void setTextSettings(const TextSettings& settings) { current() = settings; }

}  // namespace vornak
