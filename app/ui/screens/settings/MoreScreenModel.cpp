/*
 * Drives the "More" page: its badges and labels, the residence and connect-on-launch rows, the
 * tutorial, the update, sign-out and the theme. Opening subscribes to the app state and loads the
 * stored values; badges, theme and language are read live from that state, while the residence,
 * the launch switch and the version are kept in fields. Longer actions run as detached coroutines
 * that check the model's lifetime before using it after a wait, and open_ before updating the
 * page. Services given to the model replace the process-wide ones one by one.
 */
#include "ui/screens/settings/MoreScreenModel.h"

#include "backend/AppBuildConfig.h"
#include "common/ToastService.h"
#include "connect/AppStateStore.h"
#include "connect/FirstRunTip.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LanguageChanges.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"
#include "ui/screens/account/AccountPageFlows.h"
#include "ui/shell/ConfirmDialog.h"
#include "ui/shell/Router.h"
#include "ui/shell/ToastHost.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace vornak {

std::function<MoreScreenServices()>& MoreScreenServices::provider() {
    static std::function<MoreScreenServices()> installed;
    return installed;
}

MoreScreenServices MoreScreenServices::current() {
    // With no provider installed the services are empty, and each method falls back to its
    // process-wide counterpart.
    const auto& installed = provider();
    return installed ? installed() : MoreScreenServices{};
}

namespace {

// After `window` has shown its next frame (at the next turn of the event loop without a window).
void afterNextFrame(QQuickWindow* window, std::function<void()> fn) {
    if (!window) {
        // Queued rather than called directly, so the callback runs after the caller has returned
        // here too.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
        return;
    }
    // The handler has to disconnect itself, but its connection is known only after connect()
    // returns; the shared holder lets the lambda reach it.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [once, fn = std::move(fn)] {
            QObject::disconnect(*once);
            fn();
        },
        Qt::QueuedConnection);
    // Asks for a redraw, because an idle window might not swap a frame and the callback would keep
    // waiting. The window is also the connection's context, so destroying it drops the callback.
    window->update();
}

}  // namespace

MoreScreenModel::MoreScreenModel(QObject* parent) : MoreScreenModel(MoreScreenServices::current(), parent) {}

MoreScreenModel::MoreScreenModel(MoreScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // Connected for the model's whole life, open or not, so that translated values are read again
    // after a language change.
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &MoreScreenModel::changed);
}

MoreScreenModel::~MoreScreenModel() { close(); }

// Looked up at each call, so the process-wide instance is not touched when a store was supplied.
Preferences& MoreScreenModel::prefs() const { return services_.prefs ? *services_.prefs : Preferences::instance(); }

AppStateStore& MoreScreenModel::state() const { return services_.state ? *services_.state : AppStateStore::instance(); }

void MoreScreenModel::log(const QString& line) const { services_.log ? services_.log(line) : appLog(line); }

void MoreScreenModel::toast(const QString& text) const {
    services_.toast ? services_.toast(text) : ToastService::instance().show(text);
}

void MoreScreenModel::go(const QString& path) const {
    if (services_.go)
        services_.go(path);
    else if (Router* router = appRouter())
        router->go(path);
}

void MoreScreenModel::push(const QString& path) const {
    if (services_.push)
        services_.push(path);
    else if (Router* router = appRouter())
        router->push(path);
}

void MoreScreenModel::open() {
    if (open_) return;
    // Set before load(), which starts running at once and stores nothing on a closed page.
    open_ = true;
    // Badges, the update dot, the theme and the language come with every new app state.
    stateChanges_ = state().subscribe([this](const AppState&) { emit changed(); });
    detach(load());
}

void MoreScreenModel::close() {
    if (!open_) return;
    // Running coroutines are not cancelled; they find open_ false after their wait and skip the
    // page update.
    open_ = false;
    stateChanges_.reset();
}

void MoreScreenModel::setPage(QQuickItem* item) {
    if (page_ == item) return;
    page_ = item;
    emit changed();
}

QCoro::Task<> MoreScreenModel::load() {
    const auto alive = guard_.watch();
    if (services_.ready) {
        auto ready = services_.ready();
        co_await ready;
        // After the wait the model may be gone, and prefs() reads a member, so the lifetime is
        // checked first.
        if (!alive) co_return;
    }
    // Values go into locals and reach the fields together below, so one changed signal shows a
    // complete set. A failed read falls back to false, or to an empty country.
    const bool connectOnLaunch = prefs().read(prefkeys::connectOnAppLaunch).valueOr(false);
    const bool residenceLocked = prefs().read(prefkeys::vnResidenceLocked).valueOr(false);
    const QString residence = prefs().effectiveResidenceCountry().valueOr(QString());
    const QString version = moreVersionText(services_.packageInfo ? services_.packageInfo() : builtPackage());
    if (!open_) co_return;
    connectOnLaunch_ = connectOnLaunch;
    residenceLocked_ = residenceLocked;
    residenceCountry_ = residence;
    versionText_ = version;
    loading_ = false;
    emit changed();
}

QString MoreScreenModel::residenceValue() const {
    return residenceValueText(residenceCountry_, currentUiLocale(), *currentStrings());
}

QString MoreScreenModel::versionFooter() const {
    // Until load() has supplied a version the footer shows the build's display name, while the
    // update row below stays blank.
    return versionText_.isEmpty() ? appBuildConfig().displayName : currentStrings()->versionWithNumber(versionText_);
}

QString MoreScreenModel::updateSubtitle() const {
    return versionText_.isEmpty() ? QString() : currentStrings()->versionWithNumber(versionText_);
}

// Read from the live app state rather than a field, so the subscription in open() need only emit
// changed for the badge to follow.
int MoreScreenModel::unreadNotifications() const { return static_cast<int>(state().state().unreadNotifications); }

int MoreScreenModel::unreadSupport() const { return static_cast<int>(state().state().unreadSupport); }

bool MoreScreenModel::updateAvailable() const { return state().state().availableUpdate.has_value(); }

QString MoreScreenModel::languageValue() const { return languageOptionLabel(state().state().languageCode); }

QString MoreScreenModel::themeValue() const { return themeOptionLabel(state().state().themeCode); }

void MoreScreenModel::toggleConnectOnLaunch() {
    // Flips the value the page shows, not a fresh read of the store, so the switch and the written
    // value agree.
    connectOnLaunch_ = !connectOnLaunch_;
    emit changed();
    // Read at the next start of the app; nothing else changes now.
    (void)prefs().write(prefkeys::connectOnAppLaunch, connectOnLaunch_);
}

void MoreScreenModel::openNotifications() { push(QStringLiteral("/more/notifications")); }

void MoreScreenModel::openSupport() { push(QStringLiteral("/more/support")); }

void MoreScreenModel::openAdvanced() { push(QStringLiteral("/more/advanced")); }

void MoreScreenModel::openResidence() { detach(residenceRoundTrip()); }

QCoro::Task<> MoreScreenModel::residenceRoundTrip() {
    const auto alive = guard_.watch();
    const QString route = QStringLiteral("/residence");
    // The wait lasts until the residence page is popped. Without a service or a router nothing
    // opens, and the value is simply read again.
    if (services_.pushUntilPopped) {
        auto opened = services_.pushUntilPopped(route);
        co_await opened;
    } else if (Router* router = appRouter()) {
        auto opened = router->pushUntilPopped(route);
        co_await opened;
    }
    if (!alive) co_return;
    // Read afresh after the return, since the country may have changed while the other page was
    // up.
    const QString residence = prefs().effectiveResidenceCountry().valueOr(QString());
    if (!open_) co_return;
    residenceCountry_ = residence;
    emit changed();
}

void MoreScreenModel::startTutorial() {
    go(QStringLiteral("/home"));
    // The tour measures the home page, so it waits until that page has been drawn.
    std::function<void()> show = services_.showTour ? services_.showTour : [] {
        FirstRunTip::instance().markShown([](const QString& line) { appLog(line); });
    };
    if (services_.afterFrame)
        services_.afterFrame(std::move(show));
    else
        afterNextFrame(page_ ? page_->window() : nullptr, std::move(show));
}

InstallMessageBar MoreScreenModel::messageBar() const {
    // A bar supplied by the services counts only if its show function is set; otherwise the bar of
    // the page's window is used.
    return services_.messageBar.show ? services_.messageBar : windowMessageBar(page_);
}

void MoreScreenModel::installUpdate() {
    if (installingUpdate_) return;
    // Raised before the coroutine is started, so a second tap during a check or an installation is
    // ignored.
    installingUpdate_ = true;
    detach(runUpdate());
}

QCoro::Task<> MoreScreenModel::runUpdate() {
    const auto alive = guard_.watch();
    installingUpdate_ = true;
    UpdateCheckResult checked;
    try {
        if (services_.checkUpdate) {
            auto checking = services_.checkUpdate();
            checked = co_await checking;
        } else {
            // A check asked for by the person shows a release whatever its banner switch says.
            auto checking = UpdateService::instance().check(true);
            checked = co_await checking;
        }
    } catch (...) {
        // A check that throws is treated as one that returned a default result, and the flow goes
        // on from there.
        checked = UpdateCheckResult{};
    }
    // Two different exits: a destroyed model must not be touched, while a closed one releases the
    // flag so that an update can be started after reopening.
    if (!alive) co_return;
    if (!open_) {
        installingUpdate_ = false;
        co_return;
    }
    const InstallMessageBar bar = messageBar();
    // Without release details there is nothing to install. The message tells an up-to-date app
    // from a check that ended in another way, provided the bar can show it.
    if (!checked.info) {
        const auto strings = currentStrings();
        if (bar.show)
            bar.show(checked.status == AppUpdateCheckStatus::upToDate ? strings->updateUpToDate()
                                                                      : strings->updateCheckFailed(),
                     kInstallOutcomeMessageMs);
        installingUpdate_ = false;
        co_return;
    }
    auto installing = installWithMessages(
        services_.install, *checked.info, bar, [this, alive] { return alive && open_; },
        [this, alive](const QString& errorType) {
            const QString line =
                QStringLiteral("обновление: установка из «Ещё» упала (") + errorType + QLatin1Char(')');
            // An error can arrive after the model is gone; the line then goes to the app log
            // instead of through services_.
            if (alive)
                log(line);
            else
                appLog(line);
        });
    (void)co_await installing;
    // Released on a closed page too, so reopening it finds the update row usable.
    if (alive) installingUpdate_ = false;
}

void MoreScreenModel::signOut() {
    // Starts from the process-wide environment and replaces only the parts this page or its
    // services provide, then hands the whole set to the shared sign-out flow.
    AccountPageEnv env = processAccountPageEnv();
    const auto alive = guard_.watch();
    // The dialog and toast callbacks hold this guarded pointer instead of the model, so they can
    // outlive both the model and the page item.
    QPointer<QQuickItem> page = page_;
    env.pageAlive = [this, alive] { return alive && open_; };
    if (services_.confirm) {
        env.confirm = services_.confirm;
    } else {
        env.confirm = [page](QString title, QString body, QString label) -> QCoro::Task<bool> {
            // A vanished page counts as a refusal, so the session is not ended without an answer.
            if (!page) co_return false;
            auto asking = showConfirmDialog(page.data(), title, body, label, QString(), ConfirmDialogStyle{true, true});
            co_return co_await asking;
        };
    }
    if (services_.endSession) env.endSession = services_.endSession;
    env.pageToast = services_.pageToast ? services_.pageToast : [page](const QString& text) {
        if (page) showToast(page.data(), text);
    };
    if (services_.toast) env.appToast = services_.toast;
    // "/login" replaces the whole stack, shell and tabs included.
    if (services_.go) env.appGo = services_.go;
    // Must follow the replacement above, so that page navigation takes the same route as the
    // app's.
    env.pageGo = env.appGo;
    detach(signOutFromAccountPage(std::move(env)));
}

void MoreScreenModel::versionTapped() {
    // The tap counter decides when a run of taps is complete; until then a tap has no effect.
    if (!taps_.tap()) return;
    // A missing value reads as on, so the first completed run on a fresh store writes false and
    // turns diagnostics off.
    const bool on = !prefs().read(prefkeys::vnServiceDiagnostics).valueOr(true);
    (void)prefs().write(prefkeys::vnServiceDiagnostics, on);
    // The setting is already written by now; a closed page only misses the toast.
    if (!open_) return;
    const auto strings = currentStrings();
    toast(on ? strings->serviceDiagnosticsOn() : strings->serviceDiagnosticsOff());
}

QVariantList MoreScreenModel::themeRows() const {
    QVariantList rows;
    // Each row becomes a map with code, title and ticked, a form QML can read directly; the code
    // travels as text and comes back through applyTheme().
    for (const ThemeSheetRow& row : themeSheetRows(state().state().themeCode))
        rows.append(QVariantMap{{QStringLiteral("code"), toText(row.code)},
                                {QStringLiteral("title"), row.title},
                                {QStringLiteral("ticked"), row.ticked}});
    return rows;
}

void MoreScreenModel::applyTheme(const QString& code) { detach(applyThemeChoice(themeCodeFromText(code))); }

QCoro::Task<> MoreScreenModel::applyThemeChoice(ThemeCode code) {
    // The saved theme chosen again is written and published again all the same.
    (void)prefs().writeThemeCode(code);
    // The choice is written to storage first; when the state store is not open, that write is the
    // only effect.
    if (state().isOpen()) state().setThemeCode(code);
    // Nothing is awaited here, but this statement makes the function a coroutine, which its Task
    // return type needs.
    co_return;
}

}  // namespace vornak
