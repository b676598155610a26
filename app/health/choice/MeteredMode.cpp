#include "health/choice/MeteredMode.h"

#include "common/Async.h"
#include "common/Clock.h"
#include "connect/HomeController.h"
#include "health/choice/EntryHelpers.h"
#include "health/choice/HeldMove.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "servers/EntryLabels.h"
#include "servers/PingService.h"
#include "servers/TrafficQuota.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {

const QString kPrefix = QStringLiteral("режим для мобильной сети: ");

QString sourceText(MeteredEnableSource source) { return QStringLiteral(" (") + memberName(source) + QLatin1Char(')'); }

// The move a switch on asks for, from who asked and what the tunnel does.
std::optional<MeteredMoveRequest> enterMove(MeteredEnableSource source, bool busyOrUp) {
    switch (source) {
        case MeteredEnableSource::autoHeal:
            return MeteredMoveRequest{true, QStringLiteral("авто: обычные входы не держат — режим для мобильной сети")};
        case MeteredEnableSource::automatic:
            return std::nullopt;
        default:
            break;
    }
    if (busyOrUp)
        return MeteredMoveRequest{source == MeteredEnableSource::topUpPaid,
                                  kPrefix + QStringLiteral("включил человек")};
    if (source == MeteredEnableSource::fixOffer)
        return MeteredMoveRequest{true, QStringLiteral("поиск: Лимит с согласия")};
    return std::nullopt;
}

}  // namespace

MeteredMode::MeteredMode(HomeController& home, MeteredModeParts parts) : home_(&home), parts_(std::move(parts)) {}

MeteredMode::~MeteredMode() = default;

MeteredMode* MeteredMode::of(HomeController& home) { return home.healthSlots().meteredMode.get(); }

bool MeteredMode::active() const { return home_ && home_->active(); }

bool MeteredMode::tunnelUpOrStarting() const {
    const VpnActionState state = home_->vpnActionState();
    return state == VpnActionState::connected || state == VpnActionState::connecting ||
           state == VpnActionState::preparing;
}

bool MeteredMode::canChangeEntryNow() const { return home_ && !home_->isBusy() && !tunnelUpOrStarting(); }

bool MeteredMode::offered() const {
    return home_ && home_->parts().session && home_->parts().session->showMeteredTab();
}

TrafficQuota& MeteredMode::quota() const { return parts_.quota ? *parts_.quota : TrafficQuota::instance(); }

void MeteredMode::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else if (home_ && home_->parts().log)
        home_->parts().log(line);
    else
        appLog(line);
}

// The view and the two preferences always change together, so the mode survives a restart.
void MeteredMode::publishMode(bool on, bool byAuto) {
    home_->publish({.meteredMode = on, .meteredByAuto = byAuto});
    if (Preferences* prefs = home_->parts().prefs) {
        (void)prefs->write(prefkeys::vnMeteredMode, on);
        (void)prefs->write(prefkeys::vnMeteredByAuto, byAuto);
    }
}

QCoro::Task<std::optional<CoreConfigRow>> MeteredMode::enter(MeteredEnableSource source) {
    if (!active()) co_return std::nullopt;
    QPointer<HomeController> home = home_;
    const QString named = sourceText(source);
    // 1.
    if (!offered()) {
        log(kPrefix + QStringLiteral("панель его не даёт") + named + QStringLiteral(" — не включён"));
        co_return std::nullopt;
    }
    // 2.
    const bool fromList = source == MeteredEnableSource::row || source == MeteredEnableSource::serversTab;
    if (fromList && home->state().meteredMode) co_return std::nullopt;
    // 3.
    const bool automatic = isAutomaticSource(source);
    HomeUiHost* ui = home->parts().ui;
    const auto mounted = [&home, ui] { return home && ui && ui->mounted(); };
    // 4.
    if (home->parts().quotaExhausted()) {
        if (isHumanSource(source)) {
            if (mounted()) {
                log(kPrefix + QStringLiteral("лимит закончился") + named + QStringLiteral(" — открываю докупку"));
                ui->openTopUpSheet(false);
            }
        } else if (automatic) {
            log(kPrefix + QStringLiteral("лимит закончился — «Авто» режим не включает") + named);
        } else {
            log(kPrefix + QStringLiteral("оплата прошла, /session квоту ещё не принёс — режим не включён"));
        }
        co_return std::nullopt;
    }
    // 5. The first tap on the row explains the mode; its own button asks again.
    if (source == MeteredEnableSource::row) {
        const bool seen = home->parts().prefs && home->parts().prefs->read(prefkeys::vnMeteredInfoSeen).valueOr(false);
        if (!active()) co_return std::nullopt;
        if (!seen) {
            if (mounted()) detach(ui->showMeteredInfoSheet(false));
            co_return std::nullopt;
        }
    }
    // 6.
    const qint64 selectedBefore = home->state().selectedEntryId;
    auto picking = home->pickEntryOfKind(true);
    const std::optional<CoreConfigRow> row = co_await picking;
    // 7.
    if (!home || !active()) co_return std::nullopt;
    if (fromList && home->state().meteredMode) co_return std::nullopt;
    // 8. A person's change during the pick wins over the automation.
    if (automatic &&
        (!home->state().autoPick || home->state().selectedEntryId != selectedBefore || home->state().meteredMode)) {
        log(kPrefix + QStringLiteral("человек сменил выбор, пока «Авто» выбирало вход — не включаю") + named);
        co_return std::nullopt;
    }
    // 9.
    if (!row) {
        log(kPrefix + QStringLiteral("лимитных входов нет — не включён"));
        co_return std::nullopt;
    }
    // 10.
    publishMode(true, automatic);
    home->setMeteredAutomation({.enteredAtMs = automatic ? std::optional<qint64>(clock().epochMs()) : std::nullopt,
                                .fromAutoHeal = source == MeteredEnableSource::autoHeal,
                                .kindAtEntry = automatic ? home->networkKind() : NetworkKind::unknown});
    log(automatic ? kPrefix + QStringLiteral("включило «Авто»") + named
                  : kPrefix + QStringLiteral("включил человек") + named);
    // 11.
    home->rememberEntryPlace(*row);
    auto selecting = home->selectEntry(row->id, {.exactEntry = false,
                                                 .name = row->name,
                                                 .restartIfRunning = false,
                                                 .byCountry = true,
                                                 .pickedByAutomation = selectsByAutomation(source),
                                                 .autoPick = true});
    co_await selecting;
    if (!home || !active()) co_return row;
    // 12.
    const bool busy = home->isBusy();
    if (const auto move = enterMove(source, busy || tunnelUpOrStarting())) {
        auto moving = runMove(*home, *move);
        co_await moving;
    } else if (canChangeEntryNow()) {
        detach(pingLimitEntries());
    }
    // 13.
    if (!automatic && mounted()) ui->goHome();
    co_return row;
}

QCoro::Task<std::optional<CoreConfigRow>> MeteredMode::leave(MeteredDisableSource source) {
    if (!active() || !home_->state().meteredMode) co_return std::nullopt;
    QPointer<HomeController> home = home_;
    const bool human = source == MeteredDisableSource::human;
    // 1.
    publishMode(false, false);
    home->setMeteredAutomation({});
    log(human ? kPrefix + QStringLiteral("«На безлимит»") : kPrefix + QStringLiteral("«Авто» — на безлимит"));
    const auto notice = [&home, human] {
        if (human && home) home->showNotice(currentStrings()->meteredBackToNormalMode());
    };
    // 2.
    const qint64 selectedBefore = home->state().selectedEntryId;
    const bool autoPickBefore = home->state().autoPick;
    auto picking = home->pickEntryOfKind(false);
    const std::optional<CoreConfigRow> row = co_await picking;
    // 3.
    if (!home || !active()) co_return std::nullopt;
    if (home->state().selectedEntryId != selectedBefore || home->state().autoPick != autoPickBefore) {
        log(kPrefix + QStringLiteral("выбор сменили, пока выбирался обычный вход — выбор не трогаю"));
        notice();
        co_return std::nullopt;
    }
    // 4.
    if (row) {
        home->rememberEntryPlace(*row);
        const bool autoChoiceRunning = home->state().autoChoiceRunning;
        auto selecting = home->selectEntry(row->id, {.exactEntry = false,
                                                     .name = row->name,
                                                     .restartIfRunning = false,
                                                     .byCountry = true,
                                                     .pickedByAutomation = !human,
                                                     .autoPick = true});
        co_await selecting;
        if (!home || !active()) co_return row;
        // A running automatic choice starts the tunnel on what it picks: a move would race it.
        if (human || !autoChoiceRunning) {
            if (const auto move = meteredSwitchHint(source, home->vpnActionState(), home->isBusy())) {
                auto moving = runMove(*home, *move);
                co_await moving;
            }
        }
    }
    // 5.
    notice();
    co_return row;
}

QCoro::Task<> MeteredMode::reconcile() {
    if (!active() || !home_->state().meteredMode) co_return;
    QPointer<HomeController> home = home_;
    HomeSession* session = home->parts().session;
    Preferences* prefs = home->parts().prefs;
    try {
        // 1. Before this account's session arrives, only a stored session subscription whose last
        //    answer did not refuse the mode keeps it.
        if (!session || !session->sessionLoaded()) {
            const qint64 subId = prefs ? prefs->read(prefkeys::vnSessionSubId).valueOr(0) : 0;
            const std::optional<bool> cached = session ? session->cachedShowMeteredTab() : std::nullopt;
            if (subId > 0 && cached != false) co_return;
            if (!active() || !home->state().meteredMode || (session && session->sessionLoaded())) co_return;
            publishMode(false, false);
            home->publish({.showMeteredTab = session ? session->showMeteredTabForView() : true});
            log(kPrefix +
                QStringLiteral("до /session — нашей конфигурации нет или прошлый ответ панели режим не даёт — режим "
                               "снят"));
            co_return;
        }
        // 2.
        const qint64 selected = home->state().selectedEntryId;
        std::optional<CoreConfigRow> row;
        if (selected != 0 && home->parts().entries) {
            auto reading = home->parts().entries->row(selected);
            const auto read = co_await reading;
            if (!read) co_return;  // a failed read keeps the mode as it is
            row = read.value();
        }
        if (!home || !active() || !home->state().meteredMode || home->state().selectedEntryId != selected) co_return;
        if (session->showMeteredTab()) {
            if (row && isLimitEntry(*row)) co_return;
            // The rows are being rewritten: the selection comes back with the re-find.
            if (selected != 0 && !row) co_return;
            if (home->hooks().moveHeld(*home) || home->isBusy()) {
                home->setReconcileDeferred(true);
                co_return;
            }
            publishMode(false, false);
            log(kPrefix + QStringLiteral("выбранный вход не лимитный — режим снят"));
            co_return;
        }
        publishMode(false, false);
        log(kPrefix + QStringLiteral("панель его не даёт — режим снят"));
    } catch (...) {
        // 3. The mode stays as it was.
    }
}

void MeteredMode::watchQuota() {
    lastExceeded_ = quota().value().isExceeded();
    quotaSub_ = quota().subscribe([this](const TrafficQuotaState& state) { onQuotaChanged(state); });
}

void MeteredMode::stop() { quotaSub_.reset(); }

void MeteredMode::onQuotaChanged(const TrafficQuotaState& state) {
    const bool exceeded = state.isExceeded();
    const bool newly = exceeded && lastExceeded_ != true;
    lastExceeded_ = exceeded;
    if (!newly || !active() || !home_->state().meteredMode) return;
    home_->publish({.meteredMode = false, .meteredByAuto = false, .autoPick = true});
    if (Preferences* prefs = home_->parts().prefs) {
        (void)prefs->write(prefkeys::vnMeteredMode, false);
        (void)prefs->write(prefkeys::vnMeteredByAuto, false);
        (void)prefs->write(prefkeys::vnAutoPick, true);
    }
    home_->setMeteredAutomation({});
    log(kPrefix + QStringLiteral("лимит закончился — обычный режим"));
    home_->setSwitchToOrdinaryPending(canChangeEntryNow());
}

QCoro::Task<> MeteredMode::switchToOrdinary() {
    if (!home_) co_return;
    QPointer<HomeController> home = home_;
    home->setSwitchToOrdinaryPending(false);
    if (!active() || home->state().meteredMode || !canChangeEntryNow()) co_return;
    auto picking = home->pickEntryOfKind(false);
    const std::optional<CoreConfigRow> row = co_await picking;
    if (!home || !active() || !row || home->state().meteredMode || !canChangeEntryNow()) co_return;
    log(kPrefix + QStringLiteral("лимит закончился — выбран «Авто» обычной группы, вход «") + row->name +
        QStringLiteral("»"));
    home->rememberEntryPlace(*row);
    auto selecting = home->selectEntry(row->id, {.exactEntry = false,
                                                 .name = row->name,
                                                 .restartIfRunning = false,
                                                 .byCountry = true,
                                                 .pickedByAutomation = true,
                                                 .autoPick = true});
    co_await selecting;
}

QCoro::Task<> MeteredMode::pingLimitEntries() {
    if (!active() || !home_->parts().entries) co_return;
    QPointer<HomeController> home = home_;
    try {
        auto listing = home->parts().entries->sessionRows();
        const auto rows = co_await listing;
        if (!home || !rows) co_return;
        QList<qint64> ids;
        for (const CoreConfigRow& row : poolRows(rows.value(), true)) ids << row.id;
        if (ids.isEmpty()) co_return;
        const ProbePolicy policy = parts_.policy ? parts_.policy() : ProbePolicy::current();
        // "Авто" probing measures every limit entry; otherwise the policy picks its few, the
        // selected one counted as the current entry.
        if (policy.mode != ProbeMode::auto_) ids = selectTargets(policy, ids, home->state().selectedEntryId);
        if (parts_.pingIds) {
            auto pinging = parts_.pingIds(ids);
            co_await pinging;
        } else {
            auto pinging = PingService::instance().pingConfigIds(ids);
            (void)co_await pinging;
        }
    } catch (...) {
    }
}

namespace {

// Plain functions handing back the member's task: coroutine lambdas with by-value parameters are
// miscompiled by the toolchain.
QCoro::Task<std::optional<CoreConfigRow>> noEntry() { co_return std::nullopt; }

}  // namespace

void addMeteredModeHooks(HomeHooks& hooks, std::function<MeteredModeParts(HomeController&)> parts) {
    hooks.makeHealthSlots = [previous = hooks.makeHealthSlots, parts](HomeController& home) {
        HomeHealthSlots health = previous ? previous(home) : HomeHealthSlots{};
        if (!health.meteredMode)
            health.meteredMode = std::make_shared<MeteredMode>(home, parts ? parts(home) : MeteredModeParts{});
        return health;
    };
    hooks.startWatches = [previous = hooks.startWatches](HomeController& home) {
        if (previous) previous(home);
        if (MeteredMode* mode = MeteredMode::of(home)) mode->watchQuota();
    };
    hooks.disposeHealth = [previous = hooks.disposeHealth](HomeController& home) {
        if (previous) previous(home);
        if (MeteredMode* mode = MeteredMode::of(home)) mode->stop();
    };
    hooks.enterMeteredMode = [](HomeController& home, MeteredEnableSource source) {
        MeteredMode* mode = MeteredMode::of(home);
        return mode ? mode->enter(source) : noEntry();
    };
    hooks.leaveMeteredMode = [](HomeController& home, MeteredDisableSource source) {
        MeteredMode* mode = MeteredMode::of(home);
        return mode ? mode->leave(source) : noEntry();
    };
    hooks.reconcileMeteredMode = [](HomeController& home) {
        MeteredMode* mode = MeteredMode::of(home);
        return mode ? mode->reconcile() : HomeHooks::nothing(home);
    };
    hooks.switchToOrdinary = [](HomeController& home) {
        MeteredMode* mode = MeteredMode::of(home);
        return mode ? mode->switchToOrdinary() : HomeHooks::nothing(home);
    };
}

}  // namespace vornak
