#include "ui/shell/MeteredModeSheets.h"

namespace vornak {

namespace {
LimitOfferContent& offer() {
    static LimitOfferContent content;
    return content;
}
MeteredInfoContent& info() {
    static MeteredInfoContent content;
    return content;
}
}  // namespace

void registerLimitOfferContent(LimitOfferContent content) { offer() = std::move(content); }
void registerMeteredInfoContent(MeteredInfoContent content) { info() = std::move(content); }
const LimitOfferContent& limitOfferContent() { return offer(); }
const MeteredInfoContent& meteredInfoContent() { return info(); }

}  // namespace vornak
