// The chosen entry: how it is chosen and stored, when choosing recreates or switches the running
// tunnel, how it is found again after the backend rewrote the rows, and the entries' places.
#include "connect/AppStateStore.h"
#include "connect/HomeController.h"
#include "servers/EntryLabels.h"
#include "storage/Preferences.h"

namespace vornak {

QCoro::Task<> HomeController::selectEntry(qint64 entryId, SelectOptions o) {
    const auto watch = lifetime_.watch();
    const AppState app = parts_.store->state();
    const bool connectedAtStart = app.vpnActionState == VpnActionState::connected;
    const qint64 runningAtStart = app.runningConfigId;

    if (o.name && !o.name->isEmpty()) labels_.insert(entryId, *o.name);
    QString shown;
    if (o.name)
        shown = *o.name;
    else if (labels_.contains(entryId))
        shown = labels_.value(entryId);
    else if (entryId == state().selectedEntryId)
        shown = state().selectedEntryName;

    publish({.selectedEntryId = entryId,
             .selectedEntryName = shown,
             .exactEntry = o.exactEntry,
             .autoPick = o.autoPick,
             .pickedByAutomation = o.pickedByAutomation});
    (void)prefs().write(prefkeys::lastConfigId, entryId);
    (void)prefs().write(prefkeys::vnPickedByAutomation, o.pickedByAutomation);
    if (o.autoPick) (void)prefs().write(prefkeys::vnAutoPick, *o.autoPick);

    detach(refreshSelectedEntry(entryId));
    auto moding = setServerMode(o.byCountry, connectedAtStart && o.restartIfRunning, entryId == runningAtStart);
    co_await moding;
    (void)watch;
}

QCoro::Task<> HomeController::setServerMode(std::optional<bool> byCountry, bool underTunnel, bool sameAsRunning) {
    const auto watch = lifetime_.watch();
    bool changed = false;
    if (byCountry) {
        changed = prefs().read(prefkeys::vnBalanceByCountry).valueOr(false) != *byCountry;
        (void)prefs().write(prefkeys::vnBalanceByCountry, *byCountry);
    }
    if (!underTunnel) co_return;
    if (!sameAsRunning) {
        auto starting = startConnection(kTapReason);
        (void)co_await starting;
        co_return;
    }
    if (!changed || !parts_.vpn) co_return;
    log(*byCountry ? QStringLiteral("режим: сервер → страна на работающем входе — пересоздаю туннель")
                   : QStringLiteral("режим: страна → сервер на работающем входе — пересоздаю туннель"));
    auto restarting = parts_.vpn->restart(QStringLiteral("смена режима страна/сервер"));
    (void)co_await restarting;
    (void)watch;
}

void HomeController::onWatchdogSwitch(qint64 entryId, const QString& label) {
    if (entryId <= 0 || !active()) return;
    if (!label.isEmpty()) labels_.insert(entryId, label);
    // A switch without a label still moves the choice; the name shown is the one known for the id
    // until the row is read.
    publish({.selectedEntryId = entryId,
             .selectedEntryName = labels_.value(entryId),
             .exactEntry = false,
             .pickedByAutomation = true});
    (void)prefs().write(prefkeys::vnPickedByAutomation, true);
    detach(refreshSelectedEntry(entryId));
}

QCoro::Task<> HomeController::refreshSelectedEntry(qint64 entryId) {
    const auto watch = lifetime_.watch();
    if (entryId == 0) {
        if (active() && state().selectedEntryId == 0) {
            selectionKey_.reset();
            publish({.selectedEntryName = QString(), .foreignProfileEntry = false});
        }
        co_return;
    }
    if (!parts_.entries) co_return;
    auto reading = parts_.entries->row(entryId);
    const auto read = co_await reading;
    if (!watch || !read) co_return;  // a failed read keeps the name and place shown
    const std::optional<CoreConfigRow>& row = read.value();
    if (row) rememberEntryPlace(*row);
    if (!active() || state().selectedEntryId != entryId) co_return;
    if (!row) {
        publish({.selectedEntryName = QString(), .foreignProfileEntry = false});
        co_return;
    }
    if (const auto key = entryKeyOfRow(row->data, row->tags))
        selectionKey_ = std::make_pair(entryId, *key);
    else
        selectionKey_.reset();
    publish({.selectedEntryName = row->name, .foreignProfileEntry = false});
}

void HomeController::rememberEntryPlace(const CoreConfigRow& row) {
    if (!row.name.isEmpty()) labels_.insert(row.id, row.name);
    const EntryPlace place = entryPlaceOfTag(row.tags);
    const auto stored = places_.constFind(row.id);
    if (stored != places_.constEnd() && *stored == place) return;
    places_.insert(row.id, place);
    if (active()) publish({.entryPlaces = std::make_shared<const QMap<qint64, EntryPlace>>(places_)});
}

QCoro::Task<> HomeController::refreshPlace(std::optional<qint64> entryId, bool force) {
    const auto watch = lifetime_.watch();
    if (!entryId || *entryId == 0 || !parts_.entries) co_return;
    if (!force && places_.contains(*entryId)) co_return;
    try {
        auto reading = parts_.entries->row(*entryId);
        const auto read = co_await reading;
        if (!watch || !read || !read.value()) co_return;
        rememberEntryPlace(*read.value());
    } catch (...) {
        // A place that cannot be read keeps the one shown.
    }
}

QCoro::Task<ReconciledSelection> HomeController::reconcileSelectedEntry() {
    const auto watch = lifetime_.watch();
    const qint64 selected = state().selectedEntryId;
    const std::optional<std::pair<qint64, QString>> remembered = selectionKey_;
    std::optional<CoreConfigRow> row;
    if (selected != 0 && parts_.entries) {
        auto reading = parts_.entries->row(selected);
        const auto read = co_await reading;
        if (!watch) co_return ReconciledSelection{selected, false};
        if (read) row = read.value();
    }
    auto listing = [this]() -> QCoro::Task<QList<CoreConfigRow>> {
        if (!parts_.entries) co_return QList<CoreConfigRow>{};
        auto rows = parts_.entries->sessionRows();
        const auto read = co_await rows;
        co_return read ? read.value() : QList<CoreConfigRow>{};
    };

    if (!row) {
        if (remembered && remembered->first == selected) {
            auto rowsTask = listing();
            const QList<CoreConfigRow> rows = co_await rowsTask;
            if (!watch) co_return ReconciledSelection{selected, false};
            for (const CoreConfigRow& r : rows) {
                if (entryKeyOfRow(r.data, r.tags) == remembered->second) co_return ReconciledSelection{r.id, false};
            }
        }
        co_return ReconciledSelection{prefs().read(prefkeys::lastConfigId).valueOr(0), true};
    }

    const auto key = entryKeyOfRow(row->data, row->tags);
    if (!key) co_return ReconciledSelection{selected, false};
    auto rowsTask = listing();
    const QList<CoreConfigRow> rows = co_await rowsTask;
    if (!watch) co_return ReconciledSelection{selected, false};
    qint64 best = selected;
    for (const CoreConfigRow& r : rows) {
        if (r.subId != row->subId || r.id <= best) continue;
        if (entryKeyOfRow(r.data, r.tags) == key) best = r.id;
    }
    co_return ReconciledSelection{best, false};
}

QCoro::Task<> HomeController::refindAfterRewrite() {
    const auto watch = lifetime_.watch();
    try {
        const qint64 before = state().selectedEntryId;
        auto reconciling = reconcileSelectedEntry();
        const ReconciledSelection found = co_await reconciling;
        if (!watch) co_return;
        const bool picked =
            found.changed ? prefs().read(prefkeys::vnPickedByAutomation).valueOr(false) : state().pickedByAutomation;
        if (!active()) co_return;
        if (state().selectedEntryId == before) {
            if (found.entryId != before) (void)prefs().write(prefkeys::lastConfigId, found.entryId);
            publish(
                {.selectedEntryId = found.entryId,
                 .showMeteredTab = parts_.session ? parts_.session->showMeteredTabForView() : state().showMeteredTab,
                 .pickedByAutomation = picked});
        } else {
            publish(
                {.showMeteredTab = parts_.session ? parts_.session->showMeteredTabForView() : state().showMeteredTab});
        }
        auto refreshing = refreshSelectedEntry(state().selectedEntryId);
        co_await refreshing;
        if (!watch || !active()) co_return;
        auto reconcileMode = hooks().reconcileMeteredMode(*this);
        co_await reconcileMode;
        if (!watch || !active()) co_return;
        if (switchToOrdinaryPending_) {
            auto switching = hooks().switchToOrdinary(*this);
            co_await switching;
        }
    } catch (...) {
        // The next sync tries again.
    }
}

QCoro::Task<> HomeController::pickEntryByPerson(CoreConfigRow row, bool byCountry, bool exact) {
    const auto watch = lifetime_.watch();
    const bool limit = isLimitEntry(row);
    if (state().meteredMode && !limit) {
        publish({.meteredMode = false, .meteredByAuto = false});
        (void)prefs().write(prefkeys::vnMeteredMode, false);
        (void)prefs().write(prefkeys::vnMeteredByAuto, false);
    } else if (state().meteredMode && state().meteredByAuto && limit) {
        // The mode automation switched on is the person's from now on.
        publish({.meteredByAuto = false});
        (void)prefs().write(prefkeys::vnMeteredByAuto, false);
        meteredAutomation_ = {};
    }
    // What a person picks after the quota ran out is theirs: the next sync must not swap it for the
    // best ordinary entry.
    switchToOrdinaryPending_ = false;
    rememberEntryPlace(row);
    auto selecting =
        selectEntry(row.id, {.exactEntry = exact, .name = row.name, .byCountry = byCountry, .autoPick = false});
    co_await selecting;
    (void)watch;
}

QCoro::Task<> HomeController::pickAuto(CoreConfigRow best) {
    log(QStringLiteral("авто: выбран пункт «Авто» — лучший вход сейчас «") + best.name + QStringLiteral("»"));
    if (state().meteredMode && !isLimitEntry(best)) {
        publish({.meteredMode = false, .meteredByAuto = false});
        (void)prefs().write(prefkeys::vnMeteredMode, false);
        (void)prefs().write(prefkeys::vnMeteredByAuto, false);
    }
    switchToOrdinaryPending_ = false;
    rememberEntryPlace(best);
    auto selecting =
        selectEntry(best.id, {.exactEntry = false, .name = best.name, .byCountry = true, .autoPick = true});
    co_await selecting;
}

QCoro::Task<> HomeController::pickEntry(CoreConfigRow entry, bool countryMode, bool singleServer) {
    auto picking = pickEntryByPerson(std::move(entry), countryMode, singleServer);
    co_await picking;
}

QCoro::Task<> HomeController::chooseAutomatic(CoreConfigRow entry) {
    auto picking = pickAuto(std::move(entry));
    co_await picking;
}

QCoro::Task<> HomeController::refresh() {
    auto refreshing = hooks().refreshLists(*this);
    co_await refreshing;
}

QCoro::Task<std::optional<CoreConfigRow>> HomeController::enterMeteredMode(MeteredEnableSource source) {
    auto entering = hooks().enterMeteredMode(*this, source);
    co_return co_await entering;
}

QCoro::Task<bool> HomeController::isLimitEntryById(qint64 entryId) {
    if (entryId == 0 || !parts_.entries) co_return false;
    auto reading = parts_.entries->row(entryId);
    const auto read = co_await reading;
    co_return read&& read.value() && isLimitEntry(*read.value());
}

}  // namespace vornak
