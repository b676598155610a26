/*
 * Holds the state behind the advanced settings page and carries its edits to storage. Opening
 * subscribes to routing and pack changes and loads the stored settings; each edit then changes the
 * fields in memory, emits the one shared changed signal and writes to the preferences. Work that
 * waits for a dialog, a store or a report runs as detached coroutines, which check after the wait
 * that the model still exists and, where the page matters, is still open. Replaceable services
 * stand in front of the process-wide ones.
 */
#include "ui/screens/settings/AdvancedScreenModel.h"

#include "common/ToastService.h"
#include "i18n/AppLocalizations.h"
#include "log/AppLog.h"
#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"
#include "storage/Preferences.h"
#include "ui/screens/settings/SendDiagnostics.h"
#include "ui/shell/Router.h"
#include "ui/shell/ShellRules.h"

namespace vornak {

std::function<AdvancedScreenServices()>& AdvancedScreenServices::provider() {
    // A local static exists from the first call on, so a provider can be installed without
    // depending on the initialization order of other globals.
    static std::function<AdvancedScreenServices()> installed;
    return installed;
}

AdvancedScreenServices AdvancedScreenServices::current() {
    const auto& installed = provider();
    return installed ? installed() : AdvancedScreenServices{};
}

AdvancedScreenModel::AdvancedScreenModel(QObject* parent) : AdvancedScreenModel(AdvancedScreenServices::current(), parent) {}

AdvancedScreenModel::AdvancedScreenModel(AdvancedScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // Routing and packs are filled in once here, so the other methods use both pointers without a
    // null check. Preferences stay null when not given and are looked up at each use by prefs().
    if (!services_.routing) services_.routing = &GeoRouting::instance();
    if (!services_.packs) services_.packs = &GeoPacks::instance();
}

// Drops the subscriptions while the object is still whole, because their callbacks capture this.
AdvancedScreenModel::~AdvancedScreenModel() { close(); }

Preferences& AdvancedScreenModel::prefs() const { return services_.prefs ? *services_.prefs : Preferences::instance(); }

void AdvancedScreenModel::open() {
    if (open_) return;
    // Set before load() is called: a QCoro task starts running at once, and load() gives up when
    // it finds the page closed.
    open_ = true;
    routingChanges_ = services_.routing->listen([this] { emit changed(); });
    packChanges_ = services_.packs->packsChanged().subscribe([this](int) { emit changed(); });
    if (services_.announce)
        services_.announce();
    else
        detach(services_.packs->announceRuPack());
    detach(load());
}

void AdvancedScreenModel::close() {
    if (!open_) return;
    open_ = false;
    routingChanges_.reset();
    packChanges_.reset();
}

QCoro::Task<> AdvancedScreenModel::load() {
    if (services_.settingsReady) {
        auto alive = guard_.watch();
        auto ready = services_.settingsReady();
        co_await ready;
        // The model may have been destroyed during the wait, so this check comes before prefs() or
        // another member is touched.
        if (!alive) co_return;
    }
    TunSettings loaded;
    // A failed read is logged and remembered, and the page goes on with what `loaded` holds. The
    // flag makes changeTun() set the stored text aside before its first save.
    if (const Status read = loaded.load(prefs()); !read) {
        tunUnreadable_ = true;
        const QString line = QStringLiteral("настройки: сохранённые настройки TUN не читаются (") + read.error() +
                             QStringLiteral("), до первого изменения они остаются как есть");
        services_.log ? services_.log(line) : appLog(line);
    }
    const bool fakeDns = prefs().read(prefkeys::vnFakeDnsEnabled).valueOr(true);
    // A page closed during the wait keeps its old fields, and loading_ stays true until a later
    // load completes.
    if (!open_) co_return;
    tun_ = loaded;
    fakeDnsEnabled_ = fakeDns;
    loading_ = false;
    emit changed();
}

QString AdvancedScreenModel::routingSummary() const {
    GeoPacks* packs = services_.packs;
    // The summary is computed at each read from the live routing mode, pause reason and pack
    // readiness; the subscriptions made in open() tell the page when to read it again.
    return routingSummaryText(
        services_.routing->mode(), services_.routing->pauseReason(),
        [packs](GeoPackId pack) { return packs->readyPack(pack); }, *currentStrings());
}

void AdvancedScreenModel::setDialogContext(QQuickItem* item) {
    if (dialogContext_ == item) return;
    dialogContext_ = item;
    emit changed();
}

void AdvancedScreenModel::setFakeDns(bool enabled) {
    // The switch shows the new value before the write, so the page does not wait for storage.
    fakeDnsEnabled_ = enabled;
    emit changed();
    (void)prefs().write(prefkeys::vnFakeDnsEnabled, enabled);
}

void AdvancedScreenModel::setIPv6(bool enabled) {
    changeTun([enabled](TunSettings& tun) { tun.enableIPv6 = enabled; });
}

void AdvancedScreenModel::setMetrics(bool enabled) {
    changeTun([enabled](TunSettings& tun) { tun.metricsEnabled = enabled; });
}

// Common path for the IPv6, metrics and DNS edits: the callback alters one field in memory, and
// then the whole set is saved, the untouched fields included.
void AdvancedScreenModel::changeTun(const std::function<void(TunSettings&)>& change) {
    change(tun_);
    emit changed();
    if (tunUnreadable_) {
        // The whole set is saved over what could not be read: keep that text where a person can
        // still find it. A value that is not text at all has nothing to keep.
        const auto unreadable = prefs().store().readText(QString::fromLatin1(prefkeys::tunSetting.name));
        // The outer test asks whether the read succeeded, the inner one whether a text was there.
        // The copy must precede save(), which replaces the stored value.
        if (unreadable && *unreadable) (void)prefs().store().writeText(kTunSettingBackupKey, **unreadable);
        // Cleared so that later edits do not overwrite the rescue copy with settings this page has
        // saved itself.
        tunUnreadable_ = false;
    }
    (void)tun_.save(prefs());
}

void AdvancedScreenModel::editDns(bool ipv6) { detach(editDnsServer(ipv6 ? DnsFamily::ipv6 : DnsFamily::ipv4)); }

QCoro::Task<> AdvancedScreenModel::editDnsServer(DnsFamily family) {
    const QString title = family == DnsFamily::ipv4 ? QStringLiteral("DNS IPv4") : QStringLiteral("DNS IPv6");
    const QString value = family == DnsFamily::ipv4 ? tun_.tunDnsIPv4 : tun_.tunDnsIPv6;
    auto alive = guard_.watch();
    // Stays empty when there is neither an askText service nor an item to open the dialog over;
    // applyDnsAnswer() then leaves the server as it was.
    std::optional<QString> answer;
    if (services_.askText) {
        auto asking = services_.askText(TextQuestion{title, {}, {}}, value);
        answer = co_await asking;
    } else if (dialogContext_) {
        auto asking = askText(dialogContext_, TextQuestion{title, {}, {}}, value);
        answer = co_await asking;
    }
    // The lifetime test comes first because open_ is itself a member of the model.
    if (!alive || !open_) co_return;
    applyDnsAnswer(family, answer);
}

void AdvancedScreenModel::applyDnsAnswer(DnsFamily family, const std::optional<QString>& answer) {
    if (!answer || answer->trimmed().isEmpty()) return;
    // The family decides what is accepted: text that does not parse as a server of that family
    // gives a toast and leaves the stored value alone.
    const std::optional<QString> server = parseDnsServer(*answer, family);
    if (!server) {
        const AppLocalizations texts = appLocalizationsNoContext();
        toast(family == DnsFamily::ipv4 ? texts.ipv4Invalid() : texts.ipv6Invalid());
        return;
    }
    changeTun([family, server](TunSettings& tun) { (family == DnsFamily::ipv4 ? tun.tunDnsIPv4 : tun.tunDnsIPv6) = *server; });
}

void AdvancedScreenModel::tapSendLogs() {
    if (!sendingLogs_) detach(sendLogs());
}

QCoro::Task<> AdvancedScreenModel::sendLogs() {
    // Checked here as well as in the tap, since this coroutine is public and can be started
    // directly.
    if (sendingLogs_) co_return;
    sendingLogs_ = true;
    emit changed();
    auto alive = guard_.watch();
    // The toast outlives the page: it says how a send that the user started ended.
    const auto toastChannel = services_.toast;
    bool sent = false;
    try {
        auto sending = services_.sendDiagnostics ? services_.sendDiagnostics() : sendDiagnosticsToSupport();
        // An exception from the sender counts as an unsent report, so the user still gets an
        // answer.
        sent = co_await sending;
    } catch (...) {
        sent = false;
    }
    if (alive) {
        // Cleared even when the page was closed meanwhile; otherwise a reopened page would refuse
        // to send again.
        sendingLogs_ = false;
        if (open_) emit changed();
    }
    const std::shared_ptr<const UiStrings> strings = currentStrings();
    const QString text = sent ? strings->diagSentToSupport() : strings->chatMessageNotSent();
    toastChannel ? toastChannel(text) : ToastService::instance().show(text);
}

void AdvancedScreenModel::toast(const QString& text) const {
    services_.toast ? services_.toast(text) : ToastService::instance().show(text);
}

void AdvancedScreenModel::pushUnderCurrentTab(const QString& page) {
    // The location comes from the service if given, then from the router, else it is empty;
    // underCurrentTab() builds the target path from it.
    const QString location = services_.location ? services_.location()
                             : appRouter()       ? appRouter()->location()
                                                 : QString();
    const QString path = underCurrentTab(location, page);
    if (services_.push)
        services_.push(path);
    else if (Router* router = appRouter())
        router->push(path);
}

void AdvancedScreenModel::openDesktopSettings() { pushUnderCurrentTab(QStringLiteral("desktop-settings")); }

void AdvancedScreenModel::openRouting() { pushUnderCurrentTab(QStringLiteral("routing")); }

}  // namespace vornak
