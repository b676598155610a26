#include "desktop/VpnService.h"

#include "backend/ApiEndpoint.h"
#include "backend/AppBuildConfig.h"
#include "common/Clock.h"
#include "desktop/CoreRuntimeBuilder.h"
#include "desktop/RunFiles.h"
#include "desktop/RunFolder.h"
#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

namespace vornak {

VpnService& VpnService::instance() {
    static LocalVpnAppState standInState;
    static VpnService service(Environment{&DesktopVpnHost::instance(), &SystemNetworkGuards::instance(),
                                          &CoreRuntimeBuilder::instance(), &standInState, &Preferences::instance(),
                                          &AppDatabase::instance(), &VpnCommandLog::instance()});
    return service;
}

void installVpnNeighbours(const VpnNeighbours& neighbours) {
    VpnService::instance().setNeighbours(neighbours);
    CoreRuntimeBuilder::instance().setNeighbours(neighbours);
}

VpnService::VpnService(Environment environment, VpnNeighbours neighbours)
    : env_(environment), neighbours_(std::move(neighbours)) {
    runningIdWriter_ = std::make_unique<RunningConfigIdWriter>(
        RunningConfigIdWriter::Steps{[this](qint64 id) { env_.prefs->write(prefkeys::runningConfigId, id); },
                                     [this](qint64 id) { env_.appState->setRunningConfigId(id); },
                                     [this] { return env_.appState->runningConfigId(); },
                                     [this](int command) { return operations_.isCurrent(command); }});
}

VpnService::~VpnService() {
    lifetime_.invalidate();
    statusSubscription_.reset();
}

void VpnService::setAppState(VpnAppState& state) {
    env_.appState = &state;
    if (watcher_) watcher_ = std::make_unique<VpnStateWatcher>(state);
}

// --- Queue ---

void VpnService::beginBusy() { ++busyCount_; }

void VpnService::endBusy() {
    if (--busyCount_ == 0) idleSignal_.publish(0);
}

QCoro::Task<> VpnService::initialize() {
    if (!initialization_) {
        initialization_ = std::make_shared<detail::Outcome<void>>();
        detach(detail::drive<void>(doInitialize(), initialization_, {}));
    }
    auto kept = initialization_;
    co_await kept->done.wait();
    kept->get();
}

QCoro::Task<VpnCommandResult> VpnService::runQueued(std::function<QCoro::Task<VpnCommandResult>(int)> operation) {
    const BusyScope busy(*this);
    auto init = initialize();
    co_await init;
    auto queued = operations_.enqueue<VpnCommandResult>(std::move(operation));
    co_return co_await queued;
}

QCoro::Task<VpnCommandResult> VpnService::runGuarded(std::function<QCoro::Task<VpnCommandResult>()> operation) {
    const BusyScope busy(*this);
    auto running = operation();
    co_return co_await running;
}

QCoro::Task<> VpnService::ensureCurrent(int command) {
    // Every status received so far is handled before the number is compared.
    std::function<QCoro::Task<>()> drained = []() -> QCoro::Task<> { co_return; };
    auto handled = statusChain_.enqueue<void>(std::move(drained));
    co_await handled;
    if (!operations_.isCurrent(command)) throw VpnOperationSuperseded();
}

// --- Initialisation ---

QCoro::Task<> VpnService::doInitialize() {
    watcher_ = std::make_unique<VpnStateWatcher>(*env_.appState);
    neighbours_.installVpnHooks(vpnHooks());

    auto cleanup = env_.host->cleanupStaleDesktopCore();
    staleCoreSuspected_ = !(co_await cleanup);
    co_await restoreNetwork();

    // The clean-up always answers, so a running id of an earlier run never survives it: no core of
    // that run is left to belong to.
    env_.prefs->write(prefkeys::runningConfigId, 0);
    clearRuntimeSnapshot();
    env_.appState->setRunningConfigId(0);

    lastConfigId_ = env_.prefs->read(prefkeys::lastConfigId).valueOr(0);
    runMode_ = startMode_ = CoreRunMode::tun;
    subscribeStatus();
    if (staleCoreSuspected_) failStaleCore();

    std::function<QCoro::Task<int>(int)> refresh = [this](int command) -> QCoro::Task<int> {
        auto reading = refreshStatus(command);
        co_await reading;
        co_return 0;
    };
    auto queued = operations_.enqueue<int>(std::move(refresh));
    co_await queued;
}

void VpnService::shutdown() {
    initialization_.reset();
    operations_.bumpGeneration();
    neighbours_.resetConnectivity();
    statusSubscription_.reset();
}

void VpnService::subscribeStatus() {
    if (statusSubscription_.active()) return;
    statusSubscription_ = env_.host->statusStream().subscribe([this](VpnStatus s) { setStatus(s); });
}

// --- Tests ---

bool VpnService::isUp() const {
    return upByApp_ || status_ == VpnStatus::connected || status_ == VpnStatus::connecting ||
           env_.appState->runningConfigId() != 0;
}

bool VpnService::isUpOrStarting() const {
    const VpnActionState state = env_.appState->vpnActionState();
    return isUp() || state == VpnActionState::preparing || state == VpnActionState::connecting;
}

bool VpnService::isAlreadyRunning(qint64 configId) const {
    return configId != 0 && upByApp_ && status_ == VpnStatus::connected && configId == env_.appState->runningConfigId();
}

bool VpnService::stoppedByOwnCommandRecently() const {
    return ownStopAtMs_ && clock().monotonicMs() - *ownStopAtMs_ < kOwnStopWindowMs;
}

std::optional<VpnCommandResult> VpnService::refusalForUpdate() const {
    if (!neighbours_.updateBlockActive()) return std::nullopt;
    appLog(QStringLiteral("старт VPN отклонён: нужно обновить приложение"));
    return VpnCommandResult::failed(currentStrings()->updateRequiredNotice());
}

VpnHooks VpnService::vpnHooks() {
    VpnHooks hooks;
    hooks.isVpnSwitching = [this] { return watcher_ && watcher_->isSwitching(); };
    hooks.isVpnUp = [this] { return watcher_ && watcher_->isConnected(); };
    hooks.bypassesTunnel = [this](const ApiEndpoint& endpoint) { return hostBypassesTunnel(endpoint.host); };
    hooks.networkPathKey = [this] { return pathKey(); };
    return hooks;
}

QString VpnService::pathKey() const {
    return QStringLiteral("%1|%2").arg(watcher_ ? watcher_->changes() : 0).arg(neighbours_.networkKindName());
}

bool VpnService::hostBypassesTunnel(const QString& host) const {
    return lastConfigCatchAllDirect() && !hostMatchesDomains(host, appBuildConfig().ownApiDomains);
}

// --- Shared steps ---

void VpnService::applyCommandResult(const VpnCommandResult& result) {
    if (result.permission) env_.appState->setPermission(result.permission->kind, result.permission->state);
    switch (result.state) {
        case NativeVpnCommandState::failed: {
            const QString text = logNativeRefusal(result.message, appLocalizationsNoContext().vpnCommandFailed());
            env_.appState->setVpnActionState(VpnActionState::failed);
            env_.appState->setVpnError(text);
            break;
        }
        case NativeVpnCommandState::waitingForPlatformPermission:
            env_.appState->setVpnActionState(VpnActionState::waitingForPlatformPermission);
            break;
        case NativeVpnCommandState::success:
            break;
    }
}

QCoro::Task<bool> VpnService::cleanupStaleCoreOnce(int command) {
    if (!staleCoreSuspected_) co_return true;
    auto cleanup = env_.host->cleanupStaleDesktopCore();
    const bool cleaned = co_await cleanup;
    if (!operations_.isCurrent(command)) co_return false;
    if (cleaned) {
        staleCoreSuspected_ = false;
        co_return true;
    }
    failStaleCore();
    co_return false;
}

void VpnService::failStaleCore() {
    env_.appState->setVpnActionState(VpnActionState::failed);
    env_.appState->setVpnError(appLocalizationsNoContext().previousCoreStopFailed());
}

QCoro::Task<> VpnService::resetAfterFailure(QString text, int command) {
    if (!operations_.isCurrent(command)) co_return;
    upByApp_ = true;
    status_ = VpnStatus::connected;
    qint64 running = env_.appState->runningConfigId();
    if (running == 0) running = targetConfigId_;
    if (running == 0) running = lastConfigId_;
    publishTarget(0);
    env_.appState->setVpnActionState(VpnActionState::connected);
    env_.appState->setVpnError(text);
    co_await recordRunningConfigId(running, command);
    startConnectivityServices();
}

QCoro::Task<> VpnService::recordRunningConfigId(qint64 id, int command) {
    auto write = runningIdWriter_->write(id, command);
    co_await write;
}

void VpnService::startConnectivityServices() { neighbours_.startConnectivity(); }

void VpnService::publishTarget(qint64 id) {
    targetConfigId_ = id;
    env_.appState->setTargetConfigId(id);
}

void VpnService::clearRuntimeSnapshot() {
    for (const char* name : {"start.json", "members.json"})
        if (const auto path = RunFolder::filePath(QString::fromLatin1(name))) deleteFileIfExists(*path);
}

QCoro::Task<> VpnService::restoreNetwork() {
    auto routes = env_.guards->removeHostRoutes();
    co_await routes;
    auto dns = env_.guards->restoreDnsPolicy();
    co_await dns;
}

std::optional<QDateTime> VpnService::vpnStartTime() const {
    return env_.prefs->read(prefkeys::vpnStartTimestamp).valueOr(std::nullopt);
}

QString logNativeRefusal(const std::optional<QString>& message, const QString& fallback) {
    if (!message || message->isEmpty()) return fallback;
    appLog(QStringLiteral("VPN: натив отказал — ") + *message);
    return *message;
}

}  // namespace vornak
