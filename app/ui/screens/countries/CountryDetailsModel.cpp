/*
 * Feeds the country sheet with one map of ready texts and keeps that map current. The home view
 * state, the connection and the server list snapshot each lead to rebuild(), and so does a one
 * second timer while the tunnel is connected. rebuild() copies what they last delivered into one
 * input, lets countryDetailsOf() work out the facts and signals only when the resulting map
 * differs. The support text and the way to the server list read the facts of the last rebuild, so
 * they agree with what the sheet shows.
 */
#include "ui/screens/countries/CountryDetailsModel.h"

#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "ui/screens/countries/CountryRowTexts.h"
#include "ui/screens/routing/RoutingShareClipboard.h"

namespace vornak {

namespace {
constexpr qint64 kTickMs = 1000;
constexpr qreal kSheetFrame = 29;
}  // namespace

CountryDetailsModel::CountryDetailsModel(CountryListController& controller, std::optional<QString> key,
                                         ServerListBuilder::Sources sources, Links links, QObject* parent)
    : QObject(parent),
      controller_(controller),
      key_(std::move(key)),
      links_(std::move(links)),
      builder_(std::move(sources)),
      view_(controller.viewState()) {
    viewSub_ = controller_.subscribeViewState([this](const HomeViewState& state) {
        view_ = state;
        rebuild();
    });
    if (links_.watchConnection) {
        std::weak_ptr<bool> alive = alive_;
        connectionWatch_ = links_.watchConnection([this, alive] {
            if (!alive.expired()) onConnection();
        });
    }
    connect(&builder_, &ServerListBuilder::snapshotChanged, this, &CountryDetailsModel::rebuild);
    // onConnection() rebuilds only when the connection differs from the default one, so an idle
    // start still needs the rebuild() after it. The connection is read first so that those facts
    // already include it.
    onConnection();
    rebuild();
}

// facts_ and map_ are destroyed before the timer and the builder, and both of these lead to
// rebuild(), so they are stopped here while the members still exist.
CountryDetailsModel::~CountryDetailsModel() {
    *alive_ = false;
    tick_.stop();
    viewSub_.reset();
    builder_.close();
}

void CountryDetailsModel::onConnection() {
    const DetailsConnection next = links_.connection ? links_.connection() : DetailsConnection{};
    const bool connected = next.action == VpnActionState::connected;
    // Only the step into the connected state reads the start time. Later notices in that state,
    // such as a new delay, keep it, so the uptime does not jump.
    if (connected && !connected_) {
        // A start that cannot be read leaves the time unknown ("—"), never a made-up one.
        startedAtMs_ = links_.connectionStart ? links_.connectionStart() : std::nullopt;
        tick_.start(kTickMs, [this] { rebuild(); });
    } else if (!connected && connected_) {
        tick_.stop();
        startedAtMs_.reset();
    }
    connected_ = connected;
    // The comparison covers the whole struct, so a new ipGeneration alone causes a rebuild.
    // connection_ is stored before that, because rebuild() reads the member.
    const bool changed = !(next == connection_);
    connection_ = next;
    if (changed) rebuild();
}

void CountryDetailsModel::rebuild() {
    const auto strings = currentStrings();
    const ServerListSnapshot& snap = builder_.snapshot();
    CountryDetailsInput in;
    in.list.entries = snap.entries;
    in.list.lockedServers = snap.lockedServers;
    in.list.throttledTags = snap.throttledTags;
    in.list.routeHealth = snap.routeHealth;
    if (links_.facts) {
        const CountryListFacts f = links_.facts();
        in.list.networkMode = f.networkMode;
        in.list.networkKind = f.networkKind;
    }
    in.key = key_;
    in.selectedEntryId = view_.selectedEntryId;
    in.selectedEntryName = view_.selectedEntryName;
    in.balancerEntryId = view_.balancerMemberId;
    in.balancerEntryName = view_.balancerMemberName;
    in.meteredMode = view_.meteredMode;
    in.action = connection_.action;
    in.runningEntryId = connection_.runningEntryId;
    in.publicAddress = connection_.publicAddress;
    in.connectionDelayMs = connection_.delayMs;
    in.startedAtMs = startedAtMs_;
    in.nowMs = clock().epochMs();
    // Stored even when the map turns out equal, so the support copy uses the newest facts.
    facts_ = countryDetailsOf(in, *strings);

    QVariantMap m;
    m.insert(QStringLiteral("hasCountry"), facts_.item.has_value());
    m.insert(QStringLiteral("title"), facts_.title);
    m.insert(QStringLiteral("code"), facts_.item ? facts_.item->countryCode.value_or(QString()) : QString());
    m.insert(QStringLiteral("initials"), facts_.item ? avatarInitials(facts_.item->title) : QString());
    m.insert(QStringLiteral("live"), facts_.live);
    m.insert(QStringLiteral("notResponding"), facts_.notResponding);
    m.insert(QStringLiteral("chipTone"), facts_.live ? QStringLiteral("ok") : QStringLiteral("neutral"));
    m.insert(QStringLiteral("chipText"), facts_.live            ? strings->protectedStatus()
                                         : facts_.notResponding ? strings->notRespondingStatus()
                                                                : strings->notConnectedStatus());
    m.insert(QStringLiteral("uptimeLabel"), facts_.uptimeLabel);
    m.insert(QStringLiteral("uptime"), facts_.uptime);
    m.insert(QStringLiteral("ip"), facts_.ip);
    m.insert(QStringLiteral("protocol"), facts_.protocol);
    m.insert(QStringLiteral("ping"), facts_.ping);
    m.insert(QStringLiteral("server"), facts_.server);
    // Ticks that change no shown text end here and do not wake the bindings.
    if (m == map_) return;
    map_ = m;
    emit detailsChanged();
}

QString CountryDetailsModel::supportText() const {
    const auto version = links_.appVersion ? links_.appVersion() : std::nullopt;
    return diagnosticsSummaryText(facts_.summary(), links_.linkKindName ? links_.linkKindName() : QString(),
                                  version.value_or(QString()));
}

void CountryDetailsModel::back() {
    if (links_.back) links_.back();
}

// Uses the key of the country found, not key_, which is empty when the sheet follows the
// connection.
void CountryDetailsModel::openServers() {
    if (facts_.item && links_.openServers) links_.openServers(facts_.item->key);
}

void CountryDetailsModel::copyForSupport() {
    RoutingShareClipboard& clipboard = links_.clipboard ? *links_.clipboard : RoutingShareClipboard::system();
    // Building the text is inside the try too, so a failure there also skips the notice.
    try {
        clipboard.copy(supportText());
    } catch (...) {
        // Nothing reached the clipboard: no "copied" notice.
        if (links_.reportError)
            links_.reportError(std::current_exception());
        else
            appLog(QStringLiteral("подробности страны: не удалось скопировать для поддержки"));
        return;
    }
    controller_.notice(currentStrings()->copiedSendToSupport());
}

// A content height of 400 with a gap of 16 asks for 400 + 29 + 16 = 445. A repeated layout with
// the same numbers does not set the height again.
void CountryDetailsModel::reportHeight(qreal contentHeight, qreal bottomGap) {
    if (covered_) return;
    const qreal wanted = contentHeight + kSheetFrame + bottomGap;
    if (controller_.sheetHeight() != wanted) controller_.setSheetHeight(wanted);
}

}  // namespace vornak
