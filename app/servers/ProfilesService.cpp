#include "servers/ProfilesService.h"

#include "common/Clock.h"
#include "core/config/XrayConfig.h"
#include "core/links/ShareLinkConversion.h"
#include "servers/EntryLabels.h"
#include "servers/HomeControllerCalls.h"
#include "servers/SessionEntries.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/DbSchema.h"
#include "storage/Preferences.h"

#include <QHash>
#include <QSet>

namespace vornak {
namespace {

constexpr qint64 kNeverMeasured = 9000;
const QString kOutboundType = QStringLiteral("outbound");

ProfilesNeighbours& neighbourSlot() {
    static ProfilesNeighbours n;
    return n;
}

DbWhere rowsOfSubscription(qint64 subId) { return DbWhere::equals(QStringLiteral("core_config.sub_id"), subId); }

QCoro::Task<Expected<std::optional<CoreConfigRow>>> rowIn(DbTransaction& tx, qint64 id) {
    const DbWhere where = DbWhere::equals(QStringLiteral("core_config.id"), id);
    auto selecting = tx.select(CoreConfigDao::selectAllSql(where), where.binds);
    const auto rows = co_await selecting;
    if (!rows) co_return unexpected(rows.error());
    if (rows->empty()) co_return std::optional<CoreConfigRow>{};
    co_return std::optional<CoreConfigRow>(CoreConfigRow::fromRow(rows->front()));
}

ForeignImportResult failedWith(ForeignImportStatus status) { return ForeignImportResult{status, {}, 0, 0}; }

}  // namespace

QCoro::Task<QList<SubscriptionRow>> listSubscriptionRows(std::optional<QString>) { co_return QList<SubscriptionRow>{}; }

QString toString(ForeignImportStatus status) {
    switch (status) {
        case ForeignImportStatus::success:
            return QStringLiteral("success");
        case ForeignImportStatus::downloadFailed:
            return QStringLiteral("downloadFailed");
        case ForeignImportStatus::insecureUrl:
            return QStringLiteral("insecureUrl");
        case ForeignImportStatus::tooLarge:
            return QStringLiteral("tooLarge");
        case ForeignImportStatus::hwidRequired:
            return QStringLiteral("hwidRequired");
        case ForeignImportStatus::hwidRejected:
            return QStringLiteral("hwidRejected");
        case ForeignImportStatus::hwidLimitReached:
            return QStringLiteral("hwidLimitReached");
        case ForeignImportStatus::invalid:
            return QStringLiteral("invalid");
        case ForeignImportStatus::noServers:
            return QStringLiteral("noServers");
        case ForeignImportStatus::writeFailed:
            return QStringLiteral("writeFailed");
    }
    return {};
}

ForeignImportStatus importStatusOf(SubscriptionFetchStatus status) {
    switch (status) {
        case SubscriptionFetchStatus::ok:
            return ForeignImportStatus::success;
        case SubscriptionFetchStatus::failed:
            return ForeignImportStatus::downloadFailed;
        case SubscriptionFetchStatus::insecureRedirect:
            return ForeignImportStatus::insecureUrl;
        case SubscriptionFetchStatus::tooLarge:
            return ForeignImportStatus::tooLarge;
        case SubscriptionFetchStatus::hwidRequired:
            return ForeignImportStatus::hwidRequired;
        case SubscriptionFetchStatus::hwidLimitReached:
            return ForeignImportStatus::hwidLimitReached;
        case SubscriptionFetchStatus::hwidRejected:
            return ForeignImportStatus::hwidRejected;
    }
    return ForeignImportStatus::downloadFailed;
}

// ---- stale rows ----

QList<qint64> readForeignStaleRows(Preferences& prefs) {
    QList<qint64> ids;
    for (const QString& text : prefs.read(prefkeys::vnForeignStaleRows).valueOr(QStringList{})) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok) ids << id;
    }
    return ids;
}

Status setForeignStaleRows(Preferences& prefs, const QList<qint64>& ids) {
    if (ids.isEmpty()) return prefs.remove(prefkeys::vnForeignStaleRows);
    QStringList texts;
    for (qint64 id : ids) texts << QString::number(id);
    return prefs.write(prefkeys::vnForeignStaleRows, texts);
}

Status addForeignStaleRow(Preferences& prefs, qint64 id) {
    QList<qint64> ids = readForeignStaleRows(prefs);
    if (ids.contains(id)) return Status{};
    ids << id;
    return setForeignStaleRows(prefs, ids);
}

Status removeForeignStaleRows(Preferences& prefs, const QList<qint64>& ids) {
    if (ids.isEmpty()) return Status{};
    QList<qint64> stored = readForeignStaleRows(prefs);
    const qsizetype before = stored.size();
    stored.removeIf([&](qint64 id) { return ids.contains(id); });
    if (stored.size() == before) return Status{};
    return setForeignStaleRows(prefs, stored);
}

// ---- entry values ----

QCoro::Task<ImportEntries> buildImportEntries(std::vector<OutboundCandidate> candidates) {
    ImportEntries out;
    QSet<QString> usedTags;
    QHash<QString, QString> names;
    QHash<QString, QString> protocols;
    std::vector<XrayOutbound> typed;
    QStringList droppedKeys;
    for (const OutboundCandidate& candidate : candidates) {
        Json outbound = flattenOutboundSettings(candidate.outbound);
        if (!outbound.is_object()) continue;
        const auto protocolIt = outbound.find("protocol");
        const QString protocol = protocolIt != outbound.end() && protocolIt->is_string()
                                     ? QString::fromStdString(protocolIt->get<std::string>()).toLower()
                                     : QString();
        if (!proxyOutboundProtocols().contains(protocol)) continue;
        if (outboundLacksEndpoint(outbound)) {
            ++out.skipped;
            continue;
        }
        for (const QString& key : droppedSettingsKeys(candidate.outbound))
            if (!droppedKeys.contains(key)) droppedKeys << key;
        stripOutboundChaining(outbound);
        // The core library hands a share link's remark over in "sendThrough", which the core itself
        // would refuse as a local address.
        const QString remark = takeSendThroughName(outbound, candidate.remark);
        const QString display = outboundDisplayName(outbound, remark);
        const QString tag = makeExtOutboundTag(outbound, usedTags);
        outbound["tag"] = tag.toStdString();
        outbound.erase("name");
        names.insert(tag, display);
        const OutboundTransportMap transports = outboundTransportMap({outbound});
        protocols.insert(
            tag, protocolDisplayName(protocol,
                                     transports.contains(tag) ? std::optional(transports.value(tag)) : std::nullopt));
        Expected<XrayOutbound> read = XrayOutbound::readWithExtras(outbound);
        if (!read) {
            ++out.skipped;
            continue;
        }
        typed.push_back(std::move(*read));
    }
    // A server setting the entry cannot carry changes how the server is used (UDP over TCP, say),
    // so the import says which ones it left behind.
    if (!droppedKeys.isEmpty() && ProfilesService::neighbours().log) {
        droppedKeys.sort();
        ProfilesService::neighbours().log(QStringLiteral("профиль: при импорте отброшены ключи настроек: ") +
                                          droppedKeys.join(QStringLiteral(", ")));
    }
    if (typed.empty()) co_return out;
    XrayConfig config;
    config.outbounds = std::move(typed);
    auto importing = importOutboundsFromConfig(std::move(config));
    const OutboundImportResult imported = co_await importing;
    out.skipped += int(imported.rejected.size());
    const QString separator{QChar(kLabelSeparator)};
    for (ServerEntry entry : imported.entries) {
        const std::optional<QString> tag = firstOutboundTag(entry.data ? *entry.data : std::nullopt);
        if (!tag) continue;
        if (names.contains(*tag)) entry.name = names.value(*tag);
        entry.tags = separator + protocols.value(*tag) + separator;
        entry.id.reset();
        out.entries << entry;
    }
    co_return out;
}

// ---- the service ----

ProfilesService& ProfilesService::instance() {
    static ProfilesService service;
    return service;
}

void ProfilesService::setNeighbours(ProfilesNeighbours neighbours) { neighbourSlot() = std::move(neighbours); }
const ProfilesNeighbours& ProfilesService::neighbours() { return neighbourSlot(); }

ProfilesService::ProfilesService(LinkConverter convert, SubscriptionDownloader download, AppDatabase* db,
                                 Preferences* prefs)
    : convert_(std::move(convert)), download_(std::move(download)), db_(db), prefs_(prefs) {
    if (!convert_) convert_ = [](QString links) { return convertShareLinks(std::move(links)); };
    if (!download_) {
        client_ = std::make_unique<SubscriptionClient>();
        download_ = [client = client_.get()](QString address) { return client->fetchSubscription(std::move(address)); };
    }
}

ProfilesService::~ProfilesService() = default;

AppDatabase& ProfilesService::db() const { return db_ ? *db_ : AppDatabase::instance(); }
Preferences& ProfilesService::prefs() const { return prefs_ ? *prefs_ : Preferences::instance(); }

void ProfilesService::log(const QString& line) const {
    if (neighbours().log) neighbours().log(line);
}

QCoro::Task<> ProfilesService::refreshSubscriptionCounters(std::optional<QString> filter) {
    try {
        const QList<SubscriptionRow> rows = co_await listSubscriptionRows(std::move(filter));
        importedCount_.set(int(rows.size()));
        QList<qint64> ids;
        for (const SubscriptionRow& row : rows) ids << row.id;
        // No per-subscription step exists yet for imported subscriptions.
    } catch (...) {
    }
}

QCoro::Task<> ProfilesService::refreshAll(HomeControllerCalls& home) {
    auto syncing = home.syncSession();
    co_await syncing;
    QList<SubscriptionRow> rows;
    for (const SubscriptionRow& row : co_await listSubscriptionRows())
        if (!row.url.isEmpty()) rows << row;
    if (rows.isEmpty()) co_return;

    const auto setRefreshing = [](bool on) {
        if (neighbours().setRefreshing) neighbours().setRefreshing(on);
    };
    setRefreshing(true);
    try {
        for (const SubscriptionRow& row : rows) {
            ProfilesService service;
            auto refreshing = service.refresh(row.id);
            (void)co_await refreshing;
        }
    } catch (...) {
    }
    setRefreshing(false);

    if (!home.isActive()) co_return;
    const qint64 noted = home.selectedEntryId();
    auto reconciling = home.reconcileSelectedEntry();
    const qint64 reconciled = co_await reconciling;
    if (!home.isActive() || home.selectedEntryId() != noted) co_return;
    home.publishSelectedEntry(reconciled);
    auto updating = home.refreshSelectedEntry(reconciled);
    co_await updating;
}

QCoro::Task<ForeignImportResult> ProfilesService::refresh(qint64 subscriptionId) {
    auto reading = db().subscriptionDao().byId(subscriptionId);
    const auto row = co_await reading;
    if (!row || !*row || (*row)->url.isEmpty()) co_return failedWith(ForeignImportStatus::invalid);
    auto importing = importFromUrl((*row)->url);
    co_return co_await importing;
}

QCoro::Task<std::optional<SubscriptionRow>> ProfilesService::subscriptionWithAddress(QString address) {
    // Imported subscriptions are not listed in this edition, so the stored rows are searched
    // directly: otherwise every refresh would add a second copy of the subscription.
    auto selecting = db().subscriptionDao().select(DbWhere::equals(QStringLiteral("subscription.url"), address));
    const auto rows = co_await selecting;
    if (!rows || rows->isEmpty()) co_return std::nullopt;
    co_return rows->first();
}

QCoro::Task<std::optional<std::vector<OutboundCandidate>>> ProfilesService::candidatesOf(ClassifiedProfileInput input) {
    if (input.kind == ProfileInputKind::xrayJson) co_return outboundsFromXrayJson(input.text);
    if (input.text.isEmpty()) co_return std::nullopt;
    auto converting = convert_(input.text);
    const Expected<std::vector<Json>> outbounds = co_await converting;
    std::vector<OutboundCandidate> out;
    if (!outbounds) co_return out;
    for (const Json& outbound : *outbounds) out.push_back(OutboundCandidate{outbound, QString()});
    co_return out;
}

QCoro::Task<ForeignImportResult> ProfilesService::importFromUrl(QString address) {
    const QString cleaned = cleanSubscriptionUrl(address);
    const std::optional<QUrl> url = parseSubscriptionUrl(cleaned);
    if (!url || !isValidSubscriptionUrl(*url)) co_return failedWith(ForeignImportStatus::insecureUrl);

    auto downloading = download_(cleaned);
    const SubscriptionFetchResult fetched = co_await downloading;
    if (fetched.status != SubscriptionFetchStatus::ok) {
        const ForeignImportStatus status = importStatusOf(fetched.status);
        log(QStringLiteral("профиль: подписка не загружена (") + toString(status) + QLatin1Char(')'));
        co_return failedWith(status);
    }

    const std::optional<ClassifiedProfileInput> input = classifyProfileInput(fetched.body);
    if (!input) {
        log(QStringLiteral("профиль: в ответе подписки нет серверов"));
        co_return failedWith(ForeignImportStatus::noServers);
    }
    auto taking = candidatesOf(*input);
    std::optional<std::vector<OutboundCandidate>> candidates = co_await taking;
    if (!candidates || candidates->empty()) co_return failedWith(ForeignImportStatus::noServers);
    auto building = buildImportEntries(std::move(*candidates));
    const ImportEntries built = co_await building;
    if (built.entries.isEmpty()) co_return failedWith(ForeignImportStatus::noServers);

    auto finding = subscriptionWithAddress(cleaned);
    const std::optional<SubscriptionRow> existing = co_await finding;
    QString name = cleanOutboundLabel(fetched.title);
    if (name.isEmpty()) name = cleanOutboundLabel(shareLinkRemark(address));
    if (name.isEmpty() && existing) name = existing->name;
    if (name.isEmpty()) name = url->host();
    auto storing = store(name, built.entries, cleaned, existing);
    co_return co_await storing;
}

struct ProfilesService::Written {
    qint64 subId = 0;
    QList<qint64> newIds;
    QList<qint64> matched;
    QList<qint64> stale;
    qint64 serverCount = 0;
};

QCoro::Task<Status> ProfilesService::replaceSubscriptionEntries(AppDatabase* database, DbTransaction& tx, QString name,
                                                                QString address, QList<ServerEntry> entries,
                                                                std::optional<SubscriptionRow> existing,
                                                                QHash<QString, qint64> delays, QList<qint64> kept,
                                                                std::shared_ptr<Written> out) {
    AppDatabase& db = *database;
    qint64 subId = 0;
    if (!existing) {
        auto inserting =
            tx.insert(schema::subscription(),
                      SubscriptionValues::forInsert(name, address, clock().nowLocal(), entries.size()).columns());
        const auto id = co_await inserting;
        if (!id) co_return unexpected(id.error());
        if (*id < 1) co_return failure(QStringLiteral("insert subscription failed"));
        subId = *id;
    } else {
        subId = existing->id;
        auto deleting = db.coreConfigDao().deleteSubscriptionRowsExcept(tx, subId, kept.value(0, 0), kept);
        if (const auto deleted = co_await deleting; !deleted) co_return unexpected(deleted.error());
    }
    out->subId = subId;

    for (ServerEntry entry : entries) {
        entry.id.reset();
        entry.subId = subId;
        auto inserting = tx.insert(schema::coreConfig(), entry.columns());
        const auto id = co_await inserting;
        if (!id) co_return unexpected(id.error());
        if (*id < 1) co_return failure(QStringLiteral("insert core config failed"));
        out->newIds << *id;
    }

    QList<qint64> distinct;
    for (qint64 id : kept)
        if (id >= 1 && !distinct.contains(id)) distinct << id;
    for (qint64 keptId : distinct) {
        auto reading = rowIn(tx, keptId);
        const auto keptRow = co_await reading;
        if (!keptRow) co_return unexpected(keptRow.error());
        if (!*keptRow || (*keptRow)->subId != subId) continue;
        bool found = false;
        for (qsizetype i = 0; i < out->newIds.size(); ++i) {
            const qint64 candidate = out->newIds[i];
            if (candidate == keptId || distinct.contains(candidate)) continue;
            auto readingNew = rowIn(tx, candidate);
            const auto fresh = co_await readingNew;
            if (!fresh) co_return unexpected(fresh.error());
            if (!*fresh || (*fresh)->data != (*keptRow)->data) continue;
            auto removing = db.coreConfigDao().deleteByIds(tx, {candidate});
            if (const auto removed = co_await removing; !removed) co_return unexpected(removed.error());
            out->newIds[i] = keptId;
            found = true;
            break;
        }
        (found ? out->matched : out->stale) << keptId;
    }

    if (!delays.isEmpty()) {
        for (qint64 id : out->newIds) {
            auto reading = rowIn(tx, id);
            const auto row = co_await reading;
            if (!row) co_return unexpected(row.error());
            if (!*row || (*row)->delay != kNeverMeasured) continue;
            const std::optional<QString> tag = outboundTagOfRowCached(**row);
            if (!tag || !delays.contains(*tag)) continue;
            CoreConfigRow updated = **row;
            updated.delay = delays.value(*tag);
            auto writing = db.coreConfigDao().upsert(tx, updated);
            if (const auto written = co_await writing; !written) co_return unexpected(written.error());
        }
    }

    const DbWhere outbounds =
        rowsOfSubscription(subId) && DbWhere::equals(QStringLiteral("core_config.type"), kOutboundType);
    auto counting = tx.select(CoreConfigDao::selectAllSql(outbounds), outbounds.binds);
    const auto rows = co_await counting;
    if (!rows) co_return unexpected(rows.error());
    for (const DbRow& r : *rows)
        if (!out->stale.contains(CoreConfigRow::fromRow(r).id)) ++out->serverCount;

    const DbWhere subWhere = SubscriptionDao::whereId(subId);
    auto readingSub = tx.select(
        QStringLiteral(R"(SELECT "id" FROM "subscription" WHERE )") + subWhere.sql + QLatin1Char(';'), subWhere.binds);
    const auto sub = co_await readingSub;
    if (!sub) co_return unexpected(sub.error());
    if (!sub->empty()) {
        SubscriptionValues values;
        values.name = name;
        values.timestamp = clock().nowLocal();
        values.count = out->serverCount;
        auto updating = tx.update(schema::subscription(), values.columns(), subWhere);
        if (const auto updated = co_await updating; !updated) co_return unexpected(updated.error());
    }
    co_return Status{};
}

QCoro::Task<ForeignImportResult> ProfilesService::store(QString name, QList<ServerEntry> entries, QString address,
                                                        std::optional<SubscriptionRow> existing) {
    try {
        std::optional<CoreConfigRow> selected;
        QHash<QString, qint64> delays;
        if (existing) {
            const qint64 last = prefs().read(prefkeys::lastConfigId).valueOr(0);
            if (last > 0) {
                auto reading = db().coreConfigDao().byId(last);
                const auto row = co_await reading;
                if (!row) co_return failedWith(ForeignImportStatus::writeFailed);
                if (*row && (*row)->subId == existing->id) selected = **row;
            }
            auto listing = db().coreConfigDao().outboundsOfSubscription(existing->id);
            const auto rows = co_await listing;
            if (!rows) co_return failedWith(ForeignImportStatus::writeFailed);
            for (const CoreConfigRow& row : *rows) {
                if (row.delay == kNeverMeasured) continue;
                if (const auto tag = outboundTagOfRowCached(row)) delays.insert(*tag, row.delay);
            }
        }

        const Expected<qint64> running = prefs().read(prefkeys::runningConfigId);
        if (!running) co_return failedWith(ForeignImportStatus::writeFailed);
        const qint64 target = neighbours().targetConfigId ? neighbours().targetConfigId() : 0;
        const QList<qint64> kept{*running, target};
        auto written = std::make_shared<Written>();
        AppDatabase* database = &db();
        auto writing = db().transaction([database, name, address, entries, existing, delays, kept,
                                         written](DbTransaction& tx) {
            return replaceSubscriptionEntries(database, tx, name, address, entries, existing, delays, kept, written);
        });
        if (const Status status = co_await writing; !status) co_return failedWith(ForeignImportStatus::writeFailed);

        for (qint64 id : written->stale)
            if (!addForeignStaleRow(prefs(), id)) co_return failedWith(ForeignImportStatus::writeFailed);
        if (!removeForeignStaleRows(prefs(), written->matched)) co_return failedWith(ForeignImportStatus::writeFailed);

        auto selecting = selectAfterStore(selected, written->newIds, entries);
        if (const Status s = co_await selecting; !s) co_return failedWith(ForeignImportStatus::writeFailed);

        auto counting = instance().refreshSubscriptionCounters();
        co_await counting;

        const QString count = QString::number(written->serverCount);
        if (!existing && !address.isEmpty())
            log(QStringLiteral("профиль: импортирован (подписка, серверов ") + count + QLatin1Char(')'));
        else if (!existing)
            log(QStringLiteral("профиль: импортирован (вставка, серверов ") + count + QLatin1Char(')'));
        else
            log(QStringLiteral("профиль: обновлён (серверов ") + count + QLatin1Char(')'));
        co_return ForeignImportResult{ForeignImportStatus::success, name, written->serverCount, written->subId};
    } catch (...) {
        co_return failedWith(ForeignImportStatus::writeFailed);
    }
}

QCoro::Task<Status> ProfilesService::selectAfterStore(std::optional<CoreConfigRow> selected, QList<qint64> newIds,
                                                      QList<ServerEntry> entries) {
    if (newIds.isEmpty()) co_return Status{};
    if (!selected) {
        const qint64 last = prefs().read(prefkeys::lastConfigId).valueOr(0);
        if (last > 0) {
            auto reading = db().coreConfigDao().byId(last);
            const auto row = co_await reading;
            if (!row) co_return unexpected(row.error());
            if (*row) co_return Status{};
        }
        co_return prefs().write(prefkeys::lastConfigId, newIds.first());
    }
    const std::optional<QString> selectedTag = outboundTagOfRowCached(*selected);
    const qsizetype shorter = std::min(newIds.size(), entries.size());
    for (qsizetype i = 0; i < shorter && selectedTag; ++i) {
        const ServerEntry& entry = entries[i];
        if (firstOutboundTag(entry.data ? *entry.data : std::nullopt) == selectedTag)
            co_return prefs().write(prefkeys::lastConfigId, newIds[i]);
    }
    for (qsizetype i = 0; i < shorter; ++i)
        if (entries[i].name.value_or(QString()) == selected->name)
            co_return prefs().write(prefkeys::lastConfigId, newIds[i]);
    co_return prefs().write(prefkeys::lastConfigId, newIds.first());
}

}  // namespace vornak
