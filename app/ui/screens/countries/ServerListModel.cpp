#include "ui/screens/countries/ServerListModel.h"

#include "common/Async.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "storage/Preferences.h"
#include "ui/screens/countries/CountrySections.h"

#include <algorithm>

namespace vornak {

namespace {

qint64 sortDelay(qint64 delay) {
    if (delay >= 1 && delay < kDelayNotMeasured) return delay;
    return delay < kDelayUnavailable ? kDelayNotMeasured : 11001;
}

QByteArrayList serverRoles() {
    return {"id",   "kind",     "position", "best",     "current",  "throttled", "limit",
            "name", "protocol", "badge",    "pingText", "pingTone", "planLabel"};
}

}  // namespace

QList<CoreConfigRow> sortedServerEntries(const QList<CoreConfigRow>& entries, const QSet<QString>& throttledTags) {
    struct Keyed {
        bool throttled;
        qint64 delay;
        const CoreConfigRow* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(entries.size()));
    for (const CoreConfigRow& e : entries) keyed.push_back({isThrottledEntry(e, throttledTags), sortDelay(e.delay), &e});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.throttled != b.throttled) return !a.throttled;
        return a.delay < b.delay;
    });
    QList<CoreConfigRow> out;
    out.reserve(entries.size());
    for (const Keyed& k : keyed) out << *k.row;
    return out;
}

ServerListView serverListView(const CountryItem& country, qint64 selectedId, const QSet<QString>& throttledTags,
                              const UiStrings& s) {
    ServerListView view;
    const QList<CoreConfigRow> sorted = sortedServerEntries(country.entries, throttledTags);
    for (int i = 0; i < sorted.size(); ++i) {
        const CoreConfigRow& e = sorted[i];
        ServerRow row;
        row.entry = e;
        row.index = i;
        row.throttled = isThrottledEntry(e, throttledTags);
        row.best = i == 0 && e.delay < kDelayUnavailable && !row.throttled;
        row.current = e.id == selectedId;
        row.limit = isLimitEntry(e);
        row.name = serverRowName(e, s);
        row.protocol = protocolTextOfTags(e.tags, s);
        row.badge = protocolBadgeInitials(row.protocol);
        row.ping = pingDisplay(e.delay, s);
        view.throttledNote = view.throttledNote || row.throttled;
        view.rows << row;
    }
    for (const LockedServer& server : country.lockedServers) {
        const QString name = server.name.trimmed();
        view.locked << LockedServerRow{server, name.isEmpty() ? server.country.trimmed() : name, server.protocol.trimmed(),
                                       planLabelOfLocked(server, s)};
    }
    return view;
}

CountryServerListModel::CountryServerListModel(CountryListController& controller, QString key,
                                               ServerListBuilder::Sources sources, Links links, QObject* parent)
    : QObject(parent),
      controller_(controller),
      key_(std::move(key)),
      links_(std::move(links)),
      builder_(std::move(sources)),
      state_(controller.viewState()),
      rows_(serverRoles()) {
    viewSub_ = controller_.subscribeViewState([this](const HomeViewState& state) {
        state_ = state;
        rebuild();
    });
    connect(&builder_, &ServerListBuilder::snapshotChanged, this, &CountryServerListModel::rebuild);
    rebuild();
}

CountryServerListModel::~CountryServerListModel() {
    *alive_ = false;
    viewSub_.reset();
    builder_.close();
}

Preferences& CountryServerListModel::prefs() const { return links_.prefs ? *links_.prefs : Preferences::instance(); }

void CountryServerListModel::rebuild() {
    const auto strings = currentStrings();
    const ServerListSnapshot& snap = builder_.snapshot();
    CountryListInput in;
    in.entries = snap.entries;
    in.lockedServers = snap.lockedServers;
    in.throttledTags = snap.throttledTags;
    in.routeHealth = snap.routeHealth;
    if (links_.facts) {
        const CountryListFacts f = links_.facts();
        in.networkMode = f.networkMode;
        in.networkKind = f.networkKind;
    }
    country_.reset();
    for (const CountryItem& item : countryListItems(in, *strings))
        if (item.key == key_) country_ = item;
    title_ = country_ ? country_->title : strings->anotherServerSameCountry();
    view_ = country_ ? serverListView(*country_, state_.selectedEntryId, snap.throttledTags, *strings) : ServerListView{};

    QList<QVariantMap> maps;
    for (const ServerRow& r : view_.rows)
        maps << QVariantMap{{QStringLiteral("id"), key_ + QLatin1Char('-') + QString::number(r.entry.id)},
                            {QStringLiteral("kind"), QStringLiteral("server")},
                            {QStringLiteral("position"), r.index},
                            {QStringLiteral("best"), r.best},
                            {QStringLiteral("current"), r.current},
                            {QStringLiteral("throttled"), r.throttled},
                            {QStringLiteral("limit"), r.limit},
                            {QStringLiteral("name"), r.name},
                            {QStringLiteral("protocol"), r.protocol},
                            {QStringLiteral("badge"), r.badge},
                            {QStringLiteral("pingText"), r.ping.text},
                            {QStringLiteral("pingTone"), memberName(r.ping.tone)},
                            {QStringLiteral("planLabel"), QString()}};
    for (const LockedServerRow& l : view_.locked)
        maps << QVariantMap{{QStringLiteral("id"), key_ + QStringLiteral("-locked-") + l.server.tag},
                            {QStringLiteral("kind"), QStringLiteral("locked")},
                            {QStringLiteral("position"), -1},
                            {QStringLiteral("name"), l.name},
                            {QStringLiteral("protocol"), l.protocol},
                            {QStringLiteral("planLabel"), l.planLabel}};
    rows_.setRows(std::move(maps));
    emit changed();
}

void CountryServerListModel::pick(int row) { detach(pickTask(row)); }

QCoro::Task<> CountryServerListModel::pickTask(int row) {
    if (row < 0 || row >= view_.rows.size()) co_return;
    const CoreConfigRow entry = view_.rows[row].entry;
    const QString key = key_;
    std::weak_ptr<bool> alive = alive_;
    Preferences& store = prefs();
    // The sheets close also when the pick took this list away (the countries tab goes home).
    const std::function<void()> closeSheets = links_.closeAllSheets;
    try {
        auto picking = controller_.pickEntry(entry, false, true);
        co_await picking;
    } catch (...) {
        if (alive.expired()) co_return;
        if (links_.reportError)
            links_.reportError(std::current_exception());
        else
            appLog(QStringLiteral("список серверов: выбор не удался"));
        co_return;
    }
    saveRecentCountry(store, key);
    if (closeSheets) closeSheets();
}

void CountryServerListModel::openLocked() {
    if (links_.openPaywall) links_.openPaywall();
}

void CountryServerListModel::clearMarks() {
    if (links_.resetMarks) links_.resetMarks();
    builder_.refresh();
}

void CountryServerListModel::back() {
    if (links_.back) links_.back();
}

}  // namespace vornak
