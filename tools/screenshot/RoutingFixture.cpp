/*
 * Fills real routing settings, packs and a connection relay from a JSON description and hands them
 * to the routing page, then plays one scripted user action on that page. The constructor does all
 * the filling first and installs the page's services provider last, so a page must be created
 * after the fixture. Once the page is shown, act() finds its model in the item tree and drives it
 * as a user's taps would. The provider is a global hook that points into this object, so the
 * destructor clears it and the fixture has to outlive the page's use of those services.
 */
#include "RoutingFixture.h"

#include "common/Json.h"
#include "routing/GeoTitles.h"
#include "ui/screens/routing/RoutingScreenModel.h"
#include "ui/screens/routing/RoutingScreenServices.h"

#include <QDateTime>
#include <QJsonDocument>

#include <QJsonArray>

#include <algorithm>

namespace vornak {

namespace {

// 2026-03-05T12:00:00Z: the moment every fixture is rendered at.
constexpr qint64 kFixtureNowUs = 1772712000000000LL;

// Builds the stored state of a pack that is not being downloaded. Optional members are copied only
// when present, so the defaults of GeoPackState stand for the rest. A kind such as "ready" gets no
// branch of its own: it simply leaves the pack neither stale nor in error.
GeoPackState packStateOf(const QJsonObject& p) {
    GeoPackState state;
    const QString kind = p.value(QLatin1String("state")).toString();
    if (p.contains(QLatin1String("bytes")))
        state.files[QStringLiteral("site")] =
            GeoStoredFile{QStringLiteral("vn-fixture-site.dat"), QString(64, QLatin1Char('0')),
                          qint64(p.value(QLatin1String("bytes")).toDouble()), QString(), 0};
    if (p.contains(QLatin1String("version"))) state.version = p.value(QLatin1String("version")).toString();
    // The ISO date is read as milliseconds and kept as microseconds: one second past the epoch is
    // 1000 ms and becomes 1000000.
    if (p.contains(QLatin1String("builtAt")))
        state.builtAt =
            QDateTime::fromString(p.value(QLatin1String("builtAt")).toString(), Qt::ISODate).toMSecsSinceEpoch() * 1000;
    if (p.contains(QLatin1String("source"))) state.source = p.value(QLatin1String("source")).toString();
    state.partial = p.value(QLatin1String("partial")).toBool();
    state.stale = kind == QLatin1String("stale");
    // An interrupted download has no flag of its own; it is an error with the code "cancelled".
    // The "error" kind takes its code from the fixture and falls back to "corrupt" when none is
    // given.
    if (kind == QLatin1String("interrupted")) state.error = QStringLiteral("cancelled");
    if (kind == QLatin1String("error")) state.error = p.value(QLatin1String("error")).toString(QStringLiteral("corrupt"));
    const QJsonObject rejected = p.value(QLatin1String("rejected")).toObject();
    for (auto it = rejected.begin(); it != rejected.end(); ++it) state.rejected[it.key()] = it.value().toString();
    const QJsonObject counts = p.value(QLatin1String("counts")).toObject();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // GeoCodeStats reads the program's own Json type, not Qt's, so each entry is written out
        // as compact text and parsed again. An entry that fails to parse is left out.
        const auto json = parseJson(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
        if (json) state.counts[it.key()] = GeoCodeStats::fromJson(*json);
    }
    return state;
}

// An item by object name in the visual tree (repeaters do not parent their rows to the page).
QQuickItem* findItem(QQuickItem* under, const QString& name) {
    // Depth first, testing a child before its descendants, so the first match in tree order wins
    // when names repeat. The starting item itself is not tested.
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

// The members are built in the order the class declares them: the stopped clock is in force before
// the routing and pack services exist, and reconnect_ exists before relay_ takes its restarting
// flag. Keep that order when adding members.
RoutingFixture::RoutingFixture(const QJsonObject& fixture, Preferences& prefs, AppStateStore& state)
    : fixture_(fixture),
      clock_(kFixtureNowUs),
      clockScope_(clock_),
      routing_(&prefs, [](const QString&) {}),
      packs_(&prefs, [](const QString&) {}),
      relay_(state, reconnect_.restarting()) {
    packs_.setRouting(&routing_);
    // Blocks until the saved settings have loaded, so that the fixture's changes below are made on
    // top of them and do not race the load.
    QCoro::waitFor(routing_.load());
    // An unknown or missing mode yields no value, and the loaded mode stays.
    if (const auto mode = enumFromWireValue<GeoMode>(fixture.value(QLatin1String("mode")).toString()))
        routing_.setMode(*mode);
    if (fixture.value(QLatin1String("connected")).toBool()) state.setVpnActionState(VpnActionState::connected);
    if (const QJsonObject titles = fixture.value(QLatin1String("titles")).toObject(); !titles.isEmpty()) {
        const auto json = parseJson(QJsonDocument(titles).toJson(QJsonDocument::Compact));
        if (json) setProfileCatalogTitles(*json);
    }
    clipboard_.text = fixture.value(QLatin1String("clipboard")).toString();
    applySettings(fixture.value(QLatin1String("settings")).toObject());
    // This is the same flag relay_ was built on, so the page's connection service can see a
    // restart under way.
    if (fixture.value(QLatin1String("restarting")).toBool()) reconnect_.restarting().set(true);

    const QJsonObject packs = fixture.value(QLatin1String("packs")).toObject();
    for (auto it = packs.begin(); it != packs.end(); ++it) {
        const auto pack = enumFromWireValue<GeoPackId>(it.key());
        // A key that names no known pack is skipped without an error.
        if (!pack) continue;
        const QJsonObject p = it.value().toObject();
        const QString kind = p.value(QLatin1String("state")).toString();
        // A pack in progress is described by a job instead of a stored state. The loop then moves
        // on, so members such as "version" or "counts" have no effect for these two kinds.
        if (kind == QLatin1String("downloading") || kind == QLatin1String("compiling")) {
            GeoDownloadJob job;
            job.pack = *pack;
            job.compiling = kind == QLatin1String("compiling");
            job.doneSteps = p.value(QLatin1String("done")).toInt();
            // The total falls back to 1, not 0, when the fixture gives none, so a share computed
            // as done steps over total steps has a usable divisor.
            job.totalSteps = p.value(QLatin1String("total")).toInt(1);
            job.bytes = qint64(p.value(QLatin1String("received")).toDouble());
            if (p.contains(QLatin1String("totalBytes")))
                job.totalBytes = qint64(p.value(QLatin1String("totalBytes")).toDouble());
            packs_.setDownload(job);
            continue;
        }
        // "none" sets nothing, which leaves the pack as the service has it without any stored
        // file.
        if (kind != QLatin1String("none")) packs_.setPackState(*pack, packStateOf(p));
    }
    // The update check of the fixture never ends, so the page shows it running.
    packs_.setUpdateCheck([this]() -> QCoro::Task<std::optional<int>> {
        // Nothing in this class sets never_, so the return below exists only to complete the
        // coroutine's type.
        co_await never_.wait();
        co_return std::nullopt;
    });

    // Each call fills a new services struct, but its pointers lead to the same members, so every
    // page created sees the same settings, packs and clipboard.
    RoutingScreenServices::provider() = [this] {
        RoutingScreenServices services;
        services.routing = &routing_;
        services.packs = &packs_;
        services.connection = &relay_;
        services.currentKey = []() -> QCoro::Task<QString> { co_return QString(); };
        services.clipboard = &clipboard_;
        services.toast = [](const QString&) {};
        // The fixture's restart never ends, so the bar shows it running.
        services.restart = [this](QString) -> QCoro::Task<> { co_await restartDone_.wait(); };
        return services;
    };
}

// Both steps run before the members are destroyed, while relay_ and the flag it was given still
// exist.
RoutingFixture::~RoutingFixture() {
    RoutingScreenServices::provider() = {};
    reconnect_.restarting().set(false);
}

// Applies the changes through the same setters that routing_ offers elsewhere, not by writing
// stored values. Absent members read as empty arrays, objects or strings and change nothing.
void RoutingFixture::applySettings(const QJsonObject& settings) {
    for (const QJsonValue& value : settings.value(QLatin1String("userRules")).toArray()) {
        QString text = value.toString();
        GeoDirection direction = GeoDirection::direct;
        // "proxy:example.org" becomes the rule "example.org" with the proxy direction, the prefix
        // being six characters long. Text without that prefix is passed whole as a direct rule; no
        // "direct:" prefix is recognised or removed.
        if (text.startsWith(QLatin1String("proxy:"))) {
            direction = GeoDirection::proxy;
            text = text.mid(6);
        }
        routing_.addUserRule(text, direction);
    }
    for (const QJsonValue& value : settings.value(QLatin1String("programs")).toArray())
        routing_.addProgram(value.toString());
    for (const QJsonValue& value : settings.value(QLatin1String("services")).toArray())
        routing_.setService(value.toString(), true);
    const QJsonObject directions = settings.value(QLatin1String("directions")).toObject();
    for (auto it = directions.begin(); it != directions.end(); ++it)
        if (const auto direction = enumFromWireValue<GeoDirection>(it.value().toString()))
            routing_.setCategoryDirection(it.key(), *direction);
    // Can only switch blocking on; false is the same as leaving the member out.
    if (settings.value(QLatin1String("adBlock")).toBool()) routing_.setAdBlock(true);
    if (const auto dns = enumFromWireValue<GeoDirectDns>(settings.value(QLatin1String("directDns")).toString())) {
        // One fixture value drives both direct DNS settings, so they cannot be given separately.
        routing_.setDirectDns(*dns);
        routing_.setDirectDnsCn(*dns);
    }
    if (const auto reason = enumFromWireValue<GeoPauseReason>(settings.value(QLatin1String("pause")).toString()))
        routing_.pause(*reason);
    QStringList uplink;
    for (const QJsonValue& value : settings.value(QLatin1String("uplinkDomains")).toArray()) uplink << value.toString();
    if (!uplink.isEmpty()) packs_.setUplinkDomains(uplink);
}

// Does nothing, scrolling included, unless the routing page is in the tree and has its model. An
// unknown action is ignored, and the scrolling still runs.
void RoutingFixture::act(QQuickItem* root) {
    auto* page = root->findChild<QQuickItem*>(QStringLiteral("routing-screen"));
    auto* model = page ? page->property("model").value<RoutingScreenModel*>() : nullptr;
    if (!model) return;
    const QString action = fixture_.value(QLatin1String("action")).toString();
    // Takes everything after the first colon, later colons included: "addRule:a:b" gives "a:b".
    // Without a colon it is empty.
    const QString pack = action.section(QLatin1Char(':'), 1);
    if (action == QLatin1String("checkUpdates"))
        model->tapUpdateCheck();
    else if (action.startsWith(QLatin1String("delete:")))
        model->tapPackButton(pack, QStringLiteral("remove"));
    else if (action.startsWith(QLatin1String("stop:")))
        model->tapPackButton(pack, QStringLiteral("cancel"));
    else if (action == QLatin1String("import"))
        model->tapImport();
    else if (action.startsWith(QLatin1String("addRule:"))) {
        model->setUserRuleInput(action.section(QLatin1Char(':'), 1));
        model->addUserRule();
    } else if (action.startsWith(QLatin1String("addProgram:"))) {
        model->setProgramInput(action.section(QLatin1Char(':'), 1));
        model->addProgram();
    } else if (action == QLatin1String("change")) {
        // Flipping the current value guarantees a real change, whatever the fixture's settings
        // were.
        routing_.setBlockQuic(!routing_.blockQuic());
    } else if (action == QLatin1String("reconnect")) {
        // The change has to come before the tap, so that the reconnect follows an edited setting.
        routing_.setBlockQuic(!routing_.blockQuic());
        model->tapReconnect();
    }
    if (const QString key = fixture_.value(QLatin1String("scrollTo")).toString(); !key.isEmpty()) {
        auto* scroller = root->findChild<QQuickItem*>(QStringLiteral("routing-scroll"));
        QQuickItem* target = findItem(root, key);
        if (scroller && target) {
            auto* content = scroller->property("contentItem").value<QQuickItem*>();
            // The furthest valid offset: content 1500 high in a view of 880 gives 620. A page
            // shorter than the view gives 0, which also keeps the clamp's upper bound from falling
            // below its lower one.
            const qreal end = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
            // Measured in the content item, so the present scroll offset does not matter. The 16
            // leaves a gap above the target: one at 400 scrolls to 384, while one at 10 would give
            // -6 and stays at 0.
            scroller->setProperty("contentY", std::clamp<qreal>(target->mapToItem(content, QPointF()).y() - 16, 0, end));
        }
    }
    // The end of the page, where the update check stands below the cards.
    if (fixture_.value(QLatin1String("scrollToEnd")).toBool()) {
        // Runs after "scrollTo" and so overrides it when a fixture has both.
        if (auto* scroller = root->findChild<QQuickItem*>(QStringLiteral("routing-scroll"))) {
            const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
            scroller->setProperty("contentY", std::max<qreal>(0, end));
        }
    }
}

}  // namespace vornak
