#pragma once
// Who asks the mobile network mode to switch on or off. Their text forms ("MeteredEnableSource.auto")
// go into log lines; "auto" is a word of the language, so that member is spelt `automatic` here.
#include "common/EnumTraits.h"

namespace vornak {

enum class MeteredEnableSource { automatic, autoHeal, fixOffer, info, netCheck, row, serversTab, topUpPaid };
VORNAK_ENUM_TRAITS(MeteredEnableSource, {E::automatic, "auto", "auto"}, {E::autoHeal, "autoHeal", "autoHeal"},
                   {E::fixOffer, "fixOffer", "fixOffer"}, {E::info, "info", "info"},
                   {E::netCheck, "netCheck", "netCheck"}, {E::row, "row", "row"},
                   {E::serversTab, "serversTab", "serversTab"}, {E::topUpPaid, "topUpPaid", "topUpPaid"})

// The automatic choice and the search's fallback: the mode they switch on counts as automation's.
constexpr bool isAutomaticSource(MeteredEnableSource source) {
    return source == MeteredEnableSource::automatic || source == MeteredEnableSource::autoHeal;
}
// The selection the mode makes counts as automation's also when the person accepted the offer.
constexpr bool selectsByAutomation(MeteredEnableSource source) {
    return isAutomaticSource(source) || source == MeteredEnableSource::fixOffer;
}
// Every source but the automation and a paid top-up is a person's tap.
constexpr bool isHumanSource(MeteredEnableSource source) {
    return !isAutomaticSource(source) && source != MeteredEnableSource::topUpPaid;
}

enum class MeteredDisableSource { human, automatic };
VORNAK_ENUM_TRAITS(MeteredDisableSource, {E::human, "human", "human"}, {E::automatic, "auto", "auto"})

}  // namespace vornak
