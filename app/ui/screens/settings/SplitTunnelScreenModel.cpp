/*
 * Holds the split-tunnel mode, the two app lists and the installed apps for a page, and writes
 * each choice to storage at once. Opening subscribes to the app state and starts the load, which
 * reads the saved settings before it waits for the app list. A mode change or a tick edits the
 * settings in memory, signals the page and then saves; a complete save on an open page marks that
 * a reconnect is due. The reconnect runs the restart service and clears that mark when it
 * succeeds.
 */
#include "ui/screens/settings/SplitTunnelScreenModel.h"

#include "connect/AppStateStore.h"
#include "storage/Preferences.h"

#include <QVariantMap>

namespace vornak {

std::function<SplitTunnelScreenServices()>& SplitTunnelScreenServices::provider() {
    // One shared slot, returned by reference so that it can be assigned from outside; while it is
    // empty, the default services apply.
    static std::function<SplitTunnelScreenServices()> installed;
    return installed;
}

SplitTunnelScreenServices SplitTunnelScreenServices::current() {
    const auto& installed = provider();
    return installed ? installed() : SplitTunnelScreenServices{};
}

SplitTunnelScreenModel::SplitTunnelScreenModel(QObject* parent)
    : SplitTunnelScreenModel(SplitTunnelScreenServices::current(), parent) {}

SplitTunnelScreenModel::SplitTunnelScreenModel(SplitTunnelScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

// Closing here drops the state subscription, whose callback holds a bare `this`.
SplitTunnelScreenModel::~SplitTunnelScreenModel() { close(); }

Preferences& SplitTunnelScreenModel::prefs() const {
    return services_.prefs ? *services_.prefs : Preferences::instance();
}

AppStateStore& SplitTunnelScreenModel::state() const {
    return services_.state ? *services_.state : AppStateStore::instance();
}

void SplitTunnelScreenModel::open() {
    // A second call while open would otherwise subscribe and load again.
    if (open_) return;
    open_ = true;
    stateChanges_ = state().subscribe([this](const AppState&) { emit changed(); });
    detach(load());
}

void SplitTunnelScreenModel::close() {
    if (!open_) return;
    open_ = false;
    stateChanges_.reset();
}

QCoro::Task<> SplitTunnelScreenModel::load() {
    SplitTunnelSettings loaded;
    (void)loaded.load(prefs());
    // Set before the wait, so the mode and the ticks are already usable while the app list is
    // still being fetched.
    settings_ = loaded;
    // Taken before the wait, because afterwards the model may no longer exist.
    auto alive = guard_.watch();
    QList<InstalledApp> entries;
    bool failed = false;
    try {
        auto asking = services_.installedApps ? services_.installedApps() : AppPaths::installedApps();
        entries = co_await asking;
    } catch (...) {
        // A failed listing becomes an empty list with the failure flag set, so loading still ends.
        entries.clear();
        failed = true;
    }
    // `alive` has to be tested first: `open_` is a member and may be read only while the model
    // exists.
    if (!alive || !open_) co_return;
    // The ticks are read now rather than before the wait, so a mode chosen meanwhile decides the
    // order.
    apps_ = sortedInstalledApps(entries, tickedApps());
    loadFailed_ = failed;
    loading_ = false;
    emit changed();
}

// Points into `settings_`, so edits through it change the settings directly. Null when the mode is
// off, as there is no list to edit.
QStringList* SplitTunnelScreenModel::currentSet() {
    switch (settings_.mode) {
        case SplitTunnelMode::exclude:
            return &settings_.excludedApps;
        case SplitTunnelMode::include:
            return &settings_.includedApps;
        case SplitTunnelMode::off:
            break;
    }
    return nullptr;
}

QStringList SplitTunnelScreenModel::tickedApps() const {
    // The cast only reuses the mode switch above; the list is copied out and not modified.
    const QStringList* set = const_cast<SplitTunnelScreenModel*>(this)->currentSet();
    return set ? *set : QStringList{};
}

QString SplitTunnelScreenModel::modeName() const {
    return memberName(static_cast<SplitTunnelMode::Value>(settings_.mode));
}

void SplitTunnelScreenModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    emit changed();
}

QVariantList SplitTunnelScreenModel::shownAppRows() const {
    const QStringList ticked = tickedApps();
    QVariantList rows;
    for (const InstalledApp& app : shownApps())
        rows << QVariantMap{{QStringLiteral("name"), app.name},
                            {QStringLiteral("id"), app.id},
                            {QStringLiteral("ticked"), ticked.contains(app.id)}};
    return rows;
}

bool SplitTunnelScreenModel::reconnectShown() const {
    // Needs both a saved change and a running configuration; the state subscription signals the
    // page when the latter changes.
    return changedSinceReconnect_ && state().state().runningConfigId != 0;
}

void SplitTunnelScreenModel::chooseMode(const QString& name) {
    // A name other than "off" that parses to off is dropped, so an unrecognised name cannot switch
    // split tunnelling off.
    if (name != QLatin1String("off") && SplitTunnelMode::parse(name) == SplitTunnelMode::off) return;
    selectMode(SplitTunnelMode::parse(name));
}

void SplitTunnelScreenModel::selectMode(SplitTunnelMode mode) {
    if (mode == settings_.mode) return;
    settings_.mode = mode;
    // Each mode has its own ticked list, so the ticked-first order must be rebuilt after the
    // switch.
    apps_ = sortedInstalledApps(apps_, tickedApps());
    emit changed();
    save();
}

// The rows are not sorted again here, so an app keeps its place when ticked; the order is renewed
// by a mode change or a load.
void SplitTunnelScreenModel::toggleApp(const QString& id) {
    QStringList* set = currentSet();
    if (!set) return;
    if (set->contains(id))
        set->removeAll(id);
    else
        *set << id;
    emit changed();
    save();
}

bool SplitTunnelScreenModel::save() {
    auto text = [this](const QString& key, const QString& value) {
        return services_.writeText ? services_.writeText(key, value) : prefs().store().writeText(key, value);
    };
    auto list = [this](const QString& key, QStringList value) {
        // Sorts the lambda's own copy: the stored list does not depend on the order of ticking,
        // and the one in memory stays as it is.
        value.sort();
        return services_.writeList ? services_.writeList(key, value) : prefs().store().writeTextList(key, value);
    };
    // In this order, each only after the one before was written: a half-saved choice names the mode
    // first, which alone is harmless.
    if (!text(QString::fromLatin1(prefkeys::vnSplitTunnelMode.name), modeName())) return false;
    if (!list(QString::fromLatin1(prefkeys::vnSplitTunnelExcludeApps.name), settings_.excludedApps)) return false;
    if (!list(QString::fromLatin1(prefkeys::vnSplitTunnelIncludeApps.name), settings_.includedApps)) return false;
    // Reached only after all three writes succeeded; a failed one leaves the reconnect mark
    // untouched.
    if (open_) {
        changedSinceReconnect_ = true;
        emit changed();
    }
    return true;
}

void SplitTunnelScreenModel::tapReconnect() {
    if (reconnecting_) return;
    // The model is passed as an argument, not captured, because a coroutine's arguments live in
    // its frame while a lambda's captures go away with the lambda.
    auto running = [](SplitTunnelScreenModel* self) -> QCoro::Task<> {
        // Copied up front, so a failure can still be reported if the model is destroyed during the
        // restart.
        auto report = self->services_.reportError;
        try {
            co_await self->reconnect();
        } catch (...) {
            if (report) report(std::current_exception());
        }
    };
    detach(running(this));
}

QCoro::Task<> SplitTunnelScreenModel::reconnect() {
    reconnecting_ = true;
    emit changed();
    auto alive = guard_.watch();
    // The failure is held back so that the busy flag is cleared and signalled before the caller
    // sees the exception.
    std::exception_ptr failure;
    try {
        if (services_.restart) {
            auto restarting = services_.restart(kSplitTunnelReconnectReason);
            co_await restarting;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && open_) {
        // After a failed restart the mark stays, so the page goes on offering the reconnect.
        if (!failure) changedSinceReconnect_ = false;
        reconnecting_ = false;
        emit changed();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vornak
