/*
 * Keeps one set of home hooks and one navigation callback for the whole process. Installers
 * replace them, and homeHooks and navigateApp read whatever was installed last. Also holds two
 * helpers: picking the best entry of one kind, and awaiting a controller's session sync.
 */
#include "connect/HomeHooks.h"

#include "connect/EntryRanking.h"
#include "connect/HomeController.h"
#include "servers/EntryLabels.h"

namespace vornak {

namespace {
HomeHooks& slot() {
    static HomeHooks hooks;
    return hooks;
}
struct Navigation {
    std::function<void(const QString&)> navigate;
    bool shuttingDown = false;
};
Navigation& navigation() {
    static Navigation n;
    return n;
}
}  // namespace

std::optional<CoreConfigRow> firstRankedEntryOfKind(const QList<CoreConfigRow>& rows, bool limit, NetworkMode mode,
                                                    NetworkKind kind) {
    QList<CoreConfigRow> ofKind;
    for (const CoreConfigRow& row : rows)
        if (isLimitEntry(row) == limit) ofKind << row;
    // Ranking sees only rows of the requested kind, so an empty result means there were none to
    // rank or none were kept.
    const QList<CoreConfigRow> ranked = rankEntries(ofKind, {}, mode, {}, kind);
    if (ranked.isEmpty()) return std::nullopt;
    return ranked.first();
}

QCoro::Task<> homeSyncSession(HomeController& home) {
    auto syncing = home.syncSession();
    co_await syncing;
}

void installHomeHooks(HomeHooks hooks) { slot() = std::move(hooks); }
const HomeHooks& homeHooks() { return slot(); }

void installAppNavigator(std::function<void(const QString& route)> navigate) {
    navigation().navigate = std::move(navigate);
}
void navigateApp(const QString& route) {
    const Navigation& n = navigation();
    // Before a navigator is installed, and during shutdown, the route is dropped, not queued for
    // later.
    if (n.shuttingDown || !n.navigate) return;
    n.navigate(route);
}
void markAppShuttingDown(bool shuttingDown) { navigation().shuttingDown = shuttingDown; }

}  // namespace vornak
