#include "ui/screens/routing/RoutingPackDelete.h"

#include "i18n/UiStrings.h"
#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"
#include "routing/GeoTitles.h"
#include "ui/screens/routing/RoutingPackView.h"

namespace vornak {

ConfirmQuestion deletePackQuestion(const UiStrings& strings, GeoPackId pack, const GeoPackReady& ready) {
    return ConfirmQuestion{strings.deleteListConfirm(catalogTitleOrKey(memberName(pack))),
                           packDownloadedText(ready, strings), strings.deleteAction(), true};
}

QCoro::Task<bool> confirmAndDeletePack(RoutingScreenPorts& screen, GeoPacks& packs, GeoRouting& routing, GeoPackId pack,
                                       GeoPackReady ready) {
    const auto strings = screen.strings();
    bool confirmed = false;
    try {
        auto asking = screen.confirm(deletePackQuestion(*strings, pack, ready));
        confirmed = co_await asking;
    } catch (...) {
        confirmed = false;
    }
    if (!confirmed || !screen.screenShown()) co_return false;
    auto deleting = packs.deletePack(pack);
    co_await deleting;
    const bool modeLacksPack = geoPackOf(routing.mode()) == pack || (pack == GeoPackId::ads && routing.adBlock());
    if (modeLacksPack) screen.showToast(screen.strings()->routingListDeletedModeInactive());
    co_return true;
}

}  // namespace vornak
