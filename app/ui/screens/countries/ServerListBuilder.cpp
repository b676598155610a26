/*
 * Keeps one snapshot of servers and marks up to date and signals each renewal. Entries and locked
 * servers arrive through watches and replace their part of the snapshot; the marks have no watch
 * and are read at the start, on refresh() and when pinging ends. The sources are passed in as
 * functions, and processSources() binds them to the process-wide stores.
 */
#include "ui/screens/countries/ServerListBuilder.h"

#include "connect/AppStateStore.h"
#include "servers/ThrottledEntriesStore.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"

#include <memory>
#include <variant>

namespace vornak {

std::optional<CountryListMarks> loadCountryListMarks() {
    try {
        return CountryListMarks{ThrottledEntriesStore::instance().activeTags(),
                                RouteHealthMemory::instance().forCurrentNetwork()};
    } catch (...) {
        return std::nullopt;
    }
}

ServerListBuilder::Sources ServerListBuilder::processSources() {
    Sources s;
    s.entries = [](std::function<void(const QList<CoreConfigRow>&)> listener) {
        // The watch calls back into its access object, which must live as long as the watch.
        auto dao = std::make_shared<CoreConfigDao>(AppDatabase::instance());
        auto watch = std::make_shared<Subscription>(dao->watchGroupedOutbounds(
            [listener = std::move(listener)](const Expected<ConfigList>& list) {
                // A failed read keeps the entries shown now.
                if (!list) return;
                QList<CoreConfigRow> rows;
                // The grouped list holds other kinds of elements too; only the items carry a row,
                // and their order is kept.
                for (const ConfigListElement& element : *list)
                    if (const auto* item = std::get_if<ConfigListItem>(&element)) rows << item->row;
                listener(rows);
            }));
        // The returned subscription owns both objects, so the watch is reset while its access
        // object still lives.
        return Subscription([dao, watch] { watch->reset(); });
    };
    s.lockedServers = [](std::function<void(const QList<LockedServer>&)> listener) {
        ObservableValue<QList<LockedServer>>& list = LockedServers::instance().list();
        // The current value is delivered by hand, before subscribing, so the listener starts with
        // the list as it is now.
        listener(list.value());
        return list.subscribe(std::move(listener));
    };
    s.pinging = [](std::function<void(const bool&)> listener) {
        AppStateStore& store = AppStateStore::instance();
        listener(store.state().pinging);
        // Runs on every app state change, so the listener may get the same value several times in
        // a row.
        return store.subscribe([listener = std::move(listener)](const AppState& state) { listener(state.pinging); });
    };
    s.marks = loadCountryListMarks;
    return s;
}

ServerListBuilder::ServerListBuilder(Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
    if (sources_.pinging)
        pinging_ = sources_.pinging([this](const bool& pinging) {
            // Only the step from true to false counts as an end. The first call comes from within
            // the constructor with wasPinging_ false, so it never refreshes.
            const bool ended = wasPinging_ && !pinging;
            wasPinging_ = pinging;
            if (ended) refresh();
        });
    // Read before the entries are watched, so the first snapshot with entries has its marks.
    // Signals sent during construction reach nobody; the owner reads snapshot() for the first
    // state.
    loadMarks();
    if (sources_.entries)
        entries_ = sources_.entries([this](const QList<CoreConfigRow>& rows) {
            snapshot_.entries = rows;
            emit snapshotChanged();
        });
    if (sources_.lockedServers)
        locked_ = sources_.lockedServers([this](const QList<LockedServer>& servers) {
            snapshot_.lockedServers = servers;
            emit snapshotChanged();
        });
}

ServerListBuilder::~ServerListBuilder() { close(); }

void ServerListBuilder::loadMarks() {
    if (!sources_.marks) return;
    // A failing read keeps the marks the list shows now.
    if (auto marks = sources_.marks()) {
        snapshot_.throttledTags = std::move(marks->throttledTags);
        snapshot_.routeHealth = std::move(marks->routeHealth);
    }
}

void ServerListBuilder::refresh() {
    if (closed_) return;
    loadMarks();
    emit snapshotChanged();
}

void ServerListBuilder::close() {
    // Only refresh() tests this flag; the other two callbacks stop because their subscriptions are
    // reset.
    closed_ = true;
    entries_.reset();
    locked_.reset();
    pinging_.reset();
}

}  // namespace vornak
