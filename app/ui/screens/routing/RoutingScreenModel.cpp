/*
 * Turns the routing settings, the pack service and the connection into the state a QML page binds
 * to, and runs the actions its controls start. The model must be opened first: open() records
 * comparison keys and subscribes to the sources, whose notifications reach sourceChanged(), which
 * emits changed so that bindings read the getters again. Tap methods parse names coming from QML,
 * drop unknown ones and hand over to the typed actions. Longer actions are coroutines that copy
 * what they need before waiting, because the model can be closed or destroyed before the answer
 * comes.
 */
#include "ui/screens/routing/RoutingScreenModel.h"

#include "common/ToastService.h"
#include "i18n/UiStrings.h"
#include "routing/GeoPacks.h"
#include "routing/GeoProtectedRules.h"
#include "routing/GeoRouting.h"
#include "routing/GeoTitles.h"
#include "routing/GeoTransfer.h"
#include "routing/RoutingConnectionRelay.h"
#include "ui/screens/routing/DownloadStopQuestion.h"
#include "ui/screens/routing/RoutingPackDelete.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/screens/routing/RoutingSharePreview.h"
#include "ui/shell/ConfirmDialog.h"

#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace vornak {

namespace {

// Compared inclusively in twoColumns(): a width of 880 gives two columns, 879 gives one.
constexpr qreal kTwoColumnsFrom = 880;

}  // namespace

// The page's side of the shared routing operations. It outlives the page's model while an
// operation still awaits its dialog, and then reports the page as gone.
class RoutingScreenModel::Ports final : public RoutingScreenPorts {
public:
    // Keeps its own copy of the services, so an operation still waiting can show a toast or ask
    // its question without reaching into the model.
    Ports(RoutingScreenModel* model, const RoutingScreenServices& services) : model_(model), services_(services) {}

    // An installed dialog service takes precedence; otherwise the question opens over the page's
    // dialog item. The answer is false when there is neither, so callers can treat a missing
    // dialog as a refusal.
    QCoro::Task<bool> confirm(ConfirmQuestion question) override {
        if (services_.dialog) {
            auto asking = services_.dialog->confirm(std::move(question));
            co_return co_await asking;
        }
        // The item belongs to the page and can be destroyed independently; QPointer then reads as
        // null. A null model, left by forgetModel(), ends in the same refusal.
        QPointer<QQuickItem> context;
        if (model_) context = model_->dialogContext_;
        if (!context) co_return false;
        auto asking = showConfirmDialog(context, question.title, question.text, question.confirmLabel, QString(),
                                        ConfirmDialogStyle{true, question.destructive});
        co_return co_await asking;
    }
    // Does not look at the model, so a result can still be announced after the page has closed or
    // the model is gone.
    void showToast(const QString& text) override {
        if (services_.toast)
            services_.toast(text);
        else
            ToastService::instance().show(text);
    }
    // False both for a closed page and for a destroyed model. Coroutines ask this instead of
    // reading open_, which would be an access to freed memory once the model is gone.
    bool screenShown() const override { return model_ && model_->open_; }
    // Has to run before the model's memory goes away, since model_ is a plain pointer that nothing
    // else clears.
    void forgetModel() { model_ = nullptr; }

private:
    RoutingScreenModel* model_;
    RoutingScreenServices services_;
};

RoutingScreenModel::RoutingScreenModel(QObject* parent) : RoutingScreenModel(RoutingScreenServices::current(), parent) {}

// services_ is declared before ports_ in the class and is therefore initialised first. Ports gets
// the filled member; the parameter has already been moved from at that point. Swapping the two
// declarations would break this.
RoutingScreenModel::RoutingScreenModel(RoutingScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), ports_(std::make_shared<Ports>(this, services_)) {
    // Made before any binding listens, so every listener reads the rows of the new state.
    connect(this, &RoutingScreenModel::changed, this, [this] { view_.reset(); });
}

// Subscriptions are dropped first so no source calls back into a dying object. The ports may live
// on in a suspended coroutine or a toast function, so they must lose their pointer to the model
// here.
RoutingScreenModel::~RoutingScreenModel() {
    close();
    ports_->forgetModel();
}

GeoRouting& RoutingScreenModel::routing() const { return *services_.routing; }
GeoPacks& RoutingScreenModel::packs() const { return *services_.packs; }
// An injected clipboard wins over the system one.
RoutingShareClipboard& RoutingScreenModel::clipboard() const {
    return services_.clipboard ? *services_.clipboard : RoutingShareClipboard::system();
}

// The function captures the shared ports and not this, so it can be kept across an await and
// called after the model is destroyed.
std::function<void(const QString&)> RoutingScreenModel::toastSink() const {
    return [ports = ports_](const QString& text) { ports->showToast(text); };
}

// --- Opening and closing ---

void RoutingScreenModel::open() {
    // A second call while open must not replace the recorded keys: pending changes would become
    // the new baseline and the fallback test in needsReconnect() would forget them.
    if (open_) return;
    open_ = true;
    configKeyAtOpen_ = configKey();
    packStatesKeyAtOpen_ = packStatesKey();
    routingSub_ = routing().listen([this] { sourceChanged(); });
    packsSub_ = packs().listen([this] { sourceChanged(); });
    // The connection is optional. Without it there is no subscription, and connected() and
    // restarting() both answer false.
    if (services_.connection) connectionSub_ = services_.connection->listen([this] { sourceChanged(); });
    detach(refreshCurrentGeoKey());
    detach(loadSettings());
    detach(loadTitles());
    emit changed();
}

// Clearing open_ is what makes pending coroutines discard their answers, as they test it after
// each wait. Inputs and their errors are left as they are.
void RoutingScreenModel::close() {
    if (!open_) return;
    open_ = false;
    routingSub_.reset();
    packsSub_.reset();
    connectionSub_.reset();
}

// Starts a new key request on each notification, because a change in the settings or packs can
// change the key the running one is compared with. The signal here does not wait for that answer;
// a differing key sends its own signal when it arrives.
void RoutingScreenModel::sourceChanged() {
    if (!open_) return;
    detach(refreshCurrentGeoKey());
    emit changed();
}

QCoro::Task<> RoutingScreenModel::loadSettings() {
    auto alive = guard_.watch();
    // Taken before the first await so that the second step does not read a member of a model that
    // may have been destroyed meanwhile.
    GeoRouting* settings = services_.routing;
    try {
        auto loading = settings->load();
        co_await loading;
        auto refreshing = settings->refreshDefaultDns();
        co_await refreshing;
    } catch (...) {
        // The settings report their own failures; the page shows the values at hand.
        co_return;
    }
    // The order of the test matters: alive is a local and may be read at any time, while open_
    // belongs to the model and may be read only once alive holds.
    if (alive && open_) emit changed();
}

// A failed load ends quietly without a signal, and the page goes on with the titles it has.
QCoro::Task<> RoutingScreenModel::loadTitles() {
    auto alive = guard_.watch();
    try {
        auto loading = services_.loadTitles ? services_.loadTitles() : GeoTitles::instance().load();
        co_await loading;
    } catch (...) {
        co_return;
    }
    if (alive && open_) emit changed();
}

// --- Keys and the change test ---

QString RoutingScreenModel::directDnsUrl() const { return routing().directDnsUrl(routing().mode(), packs().catalog()); }

// The direct DNS address is appended so that a change of address alone also makes the key differ
// from the one recorded on opening.
QString RoutingScreenModel::configKey() const { return routing().configKey() + QStringLiteral(";doh=") + directDnsUrl(); }

QString RoutingScreenModel::packStatesKey() const { return vornak::packStatesKey(packs()); }

QCoro::Task<> RoutingScreenModel::refreshCurrentGeoKey() {
    // Numbers the requests so that only the latest answer counts. If requests 4 and 5 are both
    // under way and 4 answers last, 4 no longer equals geoKeyRequest_ and its outdated key is
    // dropped.
    const quint64 request = ++geoKeyRequest_;
    auto alive = guard_.watch();
    QString key;
    try {
        auto fetching = services_.currentKey ? services_.currentKey() : services_.packs->currentConfigKey();
        key = co_await fetching;
    } catch (...) {
        co_return;
    }
    if (!alive || !open_ || request != geoKeyRequest_) co_return;
    // An unchanged key emits nothing, which spares the page a rebuild. The first key differs from
    // the empty optional even when it is an empty string, so it is stored.
    if (currentGeoKey_ == key) co_return;
    currentGeoKey_ = key;
    emit changed();
}

// Two ways to decide. With a non-empty running key, the current key is compared with it, and a
// current key not fetched yet counts as no change. Without a running key, the settings and pack
// versions are compared with those recorded by open(), so changing a setting and then changing it
// back clears the need.
bool RoutingScreenModel::needsReconnect() const {
    const std::optional<QString>& running = packs().runningKey();
    if (running && !running->isEmpty()) return currentGeoKey_ && *currentGeoKey_ != *running;
    return configKey() != configKeyAtOpen_ || packStatesKey() != packStatesKeyAtOpen_;
}

// --- Sections ---

bool RoutingScreenModel::connected() const { return services_.connection && services_.connection->connected(); }
bool RoutingScreenModel::restarting() const { return services_.connection && services_.connection->restarting(); }

// The reconnect section comes first and has at most one form: applying wins over pending, and
// pending needs a live connection. In mode ruDirect without either, the list is mode, categories,
// quic, ads, userRules, directDns, programs, transfer.
QList<RoutingSection> RoutingScreenModel::sectionList() const {
    QList<RoutingSection> out;
    if (restarting())
        out << RoutingSection::reconnectApplying;
    else if (connected() && needsReconnect())
        out << RoutingSection::reconnectPending;
    const GeoMode mode = routing().mode();
    out << RoutingSection::mode;
    if (mode == GeoMode::ruDirect || mode == GeoMode::cnDirect) out << RoutingSection::categories;
    if (mode == GeoMode::servicesOnly) out << RoutingSection::services;
    out << RoutingSection::quic << RoutingSection::ads << RoutingSection::userRules;
    const QList<GeoUserRule>& rules = routing().userRules();
    // In mode all the direct DNS choice appears only if some user rule goes direct; in the other
    // modes it is always listed. With mode all and proxy rules only, userRules is followed
    // straight by programs.
    if (mode != GeoMode::all ||
        std::any_of(rules.begin(), rules.end(), [](const GeoUserRule& r) { return r.direction == GeoDirection::direct; }))
        out << RoutingSection::directDns;
    out << RoutingSection::programs << RoutingSection::transfer;
    return out;
}

QStringList RoutingScreenModel::sectionNames() const {
    QStringList out;
    for (RoutingSection section : sectionList()) out << memberName(section);
    return out;
}

bool RoutingScreenModel::twoColumns(qreal width) { return width >= kTwoColumnsFrom; }

// --- Packs ---

RoutingPackView RoutingScreenModel::packView(GeoPackId pack) const { return packStatusOf(packs(), pack); }

std::optional<GeoPackReady> RoutingScreenModel::readyPack(GeoPackId pack) const { return packs().readyPack(pack); }

// Catalogue, budget, strings and the busy flag are read once, so all cards of one build are judged
// by the same values. One busy pack affects the buttons of the other cards too, which is why the
// flag is worked out over the packs before the loop.
QVariantList RoutingScreenModel::packCards() const {
    const auto strings = currentStrings();
    const GeoCatalog catalog = packs().catalog();
    const GeoBudget budget = GeoBudget::forPlatform(packs().appConfigManifest().limits);
    const bool busyPacks = packsBusy(packs());
    QVariantList cards;
    for (GeoPackId pack : packsWithCategories(catalog)) {
        const RoutingPackView view = packView(pack);
        const QString key = routingPackKey(pack);
        QVariantList buttons;
        // Filled in step with buttons, so both lists have the same length and order.
        QStringList actions;
        for (const RoutingPackButton& button : packButtons(view, busyPacks)) {
            actions << memberName(button.action);
            buttons << QVariantMap{{"action", memberName(button.action)},
                                   {"label", packButtonLabel(button.action, *strings)},
                                   {"enabled", button.enabled},
                                   {"destructive", button.destructive},
                                   {"primary", button.primary},
                                   {"key", key + QLatin1Char('-') + memberName(button.action)}};
        }
        // Compiling shows the bar as well, but only downloading has a measurable share. A
        // compiling pack therefore gets -1, as does a download whose total is unknown.
        const bool loading =
            view.kind == RoutingPackView::Kind::downloading || view.kind == RoutingPackView::Kind::compiling;
        const std::optional<double> progress =
            view.kind == RoutingPackView::Kind::downloading ? view.progress() : std::nullopt;
        // Can be set for a stale, interrupted or failed pack too, so the size and origin lines
        // follow the kept data and not the kind.
        const std::optional<GeoPackReady>& installed = view.installed;
        cards << QVariantMap{
            {"pack", memberName(pack)},
            {"key", key},
            {"title", catalogTitleOrKey(memberName(pack))},
            {"status", packStatusText(view, *strings)},
            {"tone", memberName(packStatusTone(view))},
            {"sizeLine", installed ? packSizeLine(*installed, estimatedBytes(*installed, catalog, budget), *strings)
                                   : QString()},
            {"originLine", installed ? packOriginLine(*installed, *strings) : QString()},
            {"partial", installed && installed->partial ? strings->partialListUpdate() : QString()},
            {"progressShown", loading},
            {"progress", progress.value_or(-1.0)},
            {"buttons", buttons},
            {"actions", actions}};
    }
    return cards;
}

// Uses the same filter and order as packCards(), so the name at an index belongs to the card at
// that index. The page relies on the two lists matching.
QStringList RoutingScreenModel::packNames() const {
    QStringList names;
    for (GeoPackId pack : packsWithCategories(packs().catalog())) names << memberName(pack);
    return names;
}

// Looks only at packs that have a card; a ready pack the catalogue does not list does not bring up
// the check.
bool RoutingScreenModel::updateCheckShown() const {
    const QList<GeoPackId> listed = packsWithCategories(packs().catalog());
    return std::any_of(listed.begin(), listed.end(), [&](GeoPackId pack) { return readyPack(pack).has_value(); });
}

// --- Inputs ---

void RoutingScreenModel::setUserRuleInput(const QString& text) {
    // Stops the echo when the field writes back the text it has just been given; without it the
    // error would be cleared and a further signal sent for no change.
    if (text == userRuleInput_) return;
    userRuleInput_ = text;
    // The error described the previous text, so the first edit removes it.
    userRuleError_.reset();
    emit changed();
}

void RoutingScreenModel::setProgramInput(const QString& text) {
    if (text == programInput_) return;
    programInput_ = text;
    programError_.reset();
    emit changed();
}

QString RoutingScreenModel::userRuleErrorName() const {
    return userRuleError_ ? memberName(*userRuleError_) : QString();
}

QString RoutingScreenModel::programErrorName() const { return programError_ ? memberName(*programError_) : QString(); }

// An explicit choice wins. Until then the default is the exception to the mode: servicesOnly and
// ruBlockedOnly suggest proxy, the other modes direct. The default is not stored, so it moves with
// the mode.
GeoDirection RoutingScreenModel::newRuleDirection() const {
    if (newRuleDirection_) return *newRuleDirection_;
    const GeoMode mode = routing().mode();
    return mode == GeoMode::servicesOnly || mode == GeoMode::ruBlockedOnly ? GeoDirection::proxy
                                                                           : GeoDirection::direct;
}

void RoutingScreenModel::setNewRuleDirection(GeoDirection direction) {
    newRuleDirection_ = direction;
    emit changed();
}

// A name that matches no direction leaves the current choice untouched.
void RoutingScreenModel::chooseNewRuleDirection(const QString& name) {
    if (const auto direction = enumFromWireValue<GeoDirection>(name)) setNewRuleDirection(*direction);
}

void RoutingScreenModel::setDialogContext(QQuickItem* item) {
    if (item == dialogContext_) return;
    dialogContext_ = item;
    emit changed();
}

// --- Actions ---

void RoutingScreenModel::selectMode(GeoMode mode) {
    // A mode that needs a pack is not selected while that pack is not ready; the page is led to
    // the pack's card and the setting stays as it was. Modes for which geoPackOf() names no pack
    // skip the test.
    if (const std::optional<GeoPackId> pack = geoPackOf(mode); pack && !readyPack(*pack)) {
        revealPack(*pack);
        return;
    }
    routing().setMode(mode);
}

void RoutingScreenModel::revealPack(GeoPackId pack) { emit revealRequested(memberName(pack)); }

// Blank input is ignored without an error. A refused rule keeps its text for correction, while an
// accepted one clears the field; assigning the result also removes an earlier error.
void RoutingScreenModel::addUserRule() {
    if (userRuleInput_.trimmed().isEmpty()) return;
    userRuleError_ = routing().addUserRule(userRuleInput_, newRuleDirection());
    if (!userRuleError_) userRuleInput_.clear();
    emit changed();
}

// Follows the same steps as addUserRule(): blank is ignored, refused text stays, accepted text is
// cleared.
void RoutingScreenModel::addProgram() {
    if (programInput_.trimmed().isEmpty()) return;
    programError_ = routing().addProgram(programInput_);
    if (!programError_) programInput_.clear();
    emit changed();
}

QCoro::Task<> RoutingScreenModel::reconnect() {
    auto alive = guard_.watch();
    reconnecting_ = true;
    emit changed();
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing restart service takes the same path as a failed
        // restart: the flag is reset first, then the caller sees the exception.
        if (!services_.restart) throw std::logic_error("no tunnel restart installed");
        auto restarting = services_.restart(kRoutingReconnectReason);
        co_await restarting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && open_) {
        reconnecting_ = false;
        emit changed();
    }
    // Rethrown only after the state is settled. For a tap, reportFailure() receives it; a direct
    // caller gets it from the awaited task.
    if (failure) std::rethrow_exception(failure);
}

void RoutingScreenModel::exportSettings() {
    // The same host set serves the export and the count, so the number in the toast refers to the
    // hosts the code was made with.
    const std::set<QString> hosts = packs().protectedHosts();
    const QString code = routing().exportCode(hosts);
    const int leftOut = countRulesHittingProtected(routing(), hosts);
    busy_ = true;
    emit changed();
    try {
        clipboard().copy(code);
        const auto strings = currentStrings();
        // With no rule hitting a protected host the plain message is shown; with 2 such rules the
        // message carries the 2.
        toastSink()(leftOut == 0 ? strings->routeSettingsCopied() : strings->routeSettingsCopiedSkipped(leftOut));
    } catch (...) {
        // A copy that failed is not worth a message: the user sees nothing was pasted.
    }
    busy_ = false;
    emit changed();
}

// Reads the clipboard, parses the code, asks with a preview and applies it only on a yes while the
// page is still shown. An unusable code ends in a toast, not in an exception; other failures are
// rethrown at the end.
QCoro::Task<> RoutingScreenModel::importSettings() {
    auto alive = guard_.watch();
    // These three copies carry the rest of the coroutine. After the dialog's await the model may
    // be gone, so services, toast and ports are used from here on in place of members.
    const RoutingScreenServices services = services_;
    const auto toast = toastSink();
    const std::shared_ptr<Ports> ports = ports_;
    busy_ = true;
    emit changed();
    std::exception_ptr failure;
    try {
        const QString text = clipboard().read();
        const GeoCatalog catalog = services.packs->catalog();
        // The predicate lets the parser ask which modes this catalogue can serve. It holds the
        // catalogue by reference, which is fine as both live in this frame, and the preview below
        // uses the same copy.
        const auto [error, import] =
            parseRoutingShareCode(text, [&catalog](GeoMode mode) { return routingModeUsable(mode, catalog); });
        // A code that parsed but carries nothing is treated like an unreadable one. Only a newer
        // format version gets its own message.
        if (!import || import->isEmpty()) {
            const auto strings = currentStrings();
            toast(error == GeoTransferError::newerVersion ? strings->routeImportNewerVersion()
                                                          : strings->routeImportClipboardEmpty());
        } else if (ports->screenShown()) {
            const auto strings = currentStrings();
            const QString preview = routingImportPreview(*import, *services.routing, catalog,
                                                         services.packs->readyPack(GeoPackId::svc).has_value(), *strings)
                                        .join(QLatin1Char('\n'));
            bool confirmed = false;
            try {
                auto asking = ports->confirm({strings->routeImportConfirmTitle(), preview, strings->routeImportAction()});
                confirmed = co_await asking;
            } catch (...) {
                // A dialog that fails counts as a no, so nothing is applied without a clear yes.
                confirmed = false;
            }
            // Asked again because the page can close while the dialog is open; a late yes then
            // changes no settings.
            if (confirmed && ports->screenShown()) {
                services.routing->applyImport(*import);
                if (alive && open_) {
                    // The imported rules may have made the shown error outdated. This touches
                    // members, hence the alive test around it.
                    userRuleError_.reset();
                    emit changed();
                }
                toast(currentStrings()->routeSettingsImported());
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && open_) {
        busy_ = false;
        emit changed();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> RoutingScreenModel::checkPackUpdates() {
    // Guards direct callers as well as taps, so two checks started from this model do not overlap.
    if (checkingUpdates_) co_return;
    auto alive = guard_.watch();
    const auto toast = toastSink();
    GeoPacks* service = services_.packs;
    checkingUpdates_ = true;
    emit changed();
    std::optional<int> found;
    try {
        auto checking = service->checkForUpdatesFromScreen();
        found = co_await checking;
    } catch (...) {
        // Empty means the check failed, which keeps it apart from 0, a check that found nothing.
        // So empty, 0 and 3 give the failure text, the up-to-date text and the text with the
        // number 3.
        found.reset();
    }
    if (alive && open_) {
        checkingUpdates_ = false;
        emit changed();
    }
    const auto strings = currentStrings();
    // Sent even when the page has closed in the meantime, since neither the toast function nor the
    // strings need the model.
    toast(!found        ? strings->listUpdateCheckFailed()
          : *found > 0  ? strings->listUpdatesAvailable(*found)
                        : strings->listsUpToDate());
}

void RoutingScreenModel::downloadPack(GeoPackId pack) { detach(packs().downloadPack(pack)); }

QCoro::Task<bool> RoutingScreenModel::confirmStopDownload() {
    const std::shared_ptr<Ports> ports = ports_;
    // The qualifier picks the free function; the plain name would find this member and call
    // itself. The ports are passed by reference, so the local shared pointer must hold them until
    // the answer is in.
    auto asking = vornak::confirmStopDownload(*ports, *services_.packs);
    co_return co_await asking;
}

QCoro::Task<bool> RoutingScreenModel::confirmAndDeletePack(GeoPackId pack) {
    // One snapshot is taken and handed on, so the question and the removal work with the same
    // record even if the pack changes while the dialog is open. Nothing installed gives false
    // without asking.
    const std::optional<GeoPackReady> installed = readyPack(pack);
    if (!installed) co_return false;
    const std::shared_ptr<Ports> ports = ports_;
    auto deleting = vornak::confirmAndDeletePack(*ports, *services_.packs, *services_.routing, pack, *installed);
    co_return co_await deleting;
}

// --- What the page's controls call ---

QCoro::Task<> RoutingScreenModel::reportFailure(QCoro::Task<> task, std::function<void(std::exception_ptr)> report) {
    try {
        co_await task;
    } catch (...) {
        if (report) report(std::current_exception());
    }
}

void RoutingScreenModel::runFromPage(QCoro::Task<> task) { detach(reportFailure(std::move(task), services_.reportError)); }

void RoutingScreenModel::tapPackButton(const QString& packName, const QString& action) {
    const std::optional<GeoPackId> pack = enumFromWireValue<GeoPackId>(packName);
    if (!pack) return;
    // The card may be a frame behind the packs: act only on what the button offers now.
    const QList<RoutingPackButton> buttons = packButtons(packView(*pack), packsBusy(packs()));
    const auto button = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const RoutingPackButton& b) { return memberName(b.action) == action; });
    if (button == buttons.end() || !button->enabled) return;
    switch (button->action) {
        case RoutingPackAction::remove:
            detach(confirmAndDeletePack(*pack));
            break;
        // The pack's name is not passed on, as the stop question deals with the pack service as a
        // whole.
        case RoutingPackAction::cancel:
            detach(confirmStopDownload());
            break;
        // The three differ only in what the card calls them; each starts the same download.
        case RoutingPackAction::update:
        case RoutingPackAction::retry:
        case RoutingPackAction::download:
            downloadPack(*pack);
            break;
    }
}

void RoutingScreenModel::tapUpdateCheck() {
    // The busy flags are tested in the tap methods, so a second tap during a running action does
    // nothing.
    if (!checkingUpdates_) runFromPage(checkPackUpdates());
}

void RoutingScreenModel::tapExport() {
    if (!busy_) exportSettings();
}

void RoutingScreenModel::tapImport() {
    if (!busy_) runFromPage(importSettings());
}

void RoutingScreenModel::tapReconnect() {
    if (!reconnecting_) runFromPage(reconnect());
}

void RoutingScreenModel::tapMode(const QString& mode) {
    if (const auto parsed = enumFromWireValue<GeoMode>(mode)) selectMode(*parsed);
}

void RoutingScreenModel::tapRevealPack(const QString& pack) {
    if (const auto parsed = enumFromWireValue<GeoPackId>(pack)) revealPack(*parsed);
}

}  // namespace vornak
