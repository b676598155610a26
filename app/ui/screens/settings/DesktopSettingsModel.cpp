/*
 * Connects the desktop start-up page to a port that owns the actual start-up state. The model
 * stores no copy of that state: each property reads the port's current view, and the port's
 * notices are passed on as changed. Opening obtains a port if none was given and starts listening;
 * closing cancels the interest of running changes, stops listening and then closes the port.
 */
#include "ui/screens/settings/DesktopSettingsModel.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LanguageChanges.h"
#include "ui/shell/ToastHost.h"

namespace vornak {

std::function<std::unique_ptr<DesktopStartupPort>()>& DesktopStartupPort::factory() {
    static std::function<std::unique_ptr<DesktopStartupPort>()> installed;
    return installed;
}

namespace {
const QString kAppName = QStringLiteral("VORNAK");
}

DesktopSettingsModel::DesktopSettingsModel(QObject* parent) : QObject(parent) {
    // The titles are looked up at each read, so a language change only needs the signal for
    // bindings to fetch them again.
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &DesktopSettingsModel::changed);
}

QString DesktopSettingsModel::pageTitle() const { return appLocalizationsNoContext().desktopSection(); }
QString DesktopSettingsModel::sectionTitle() const { return appLocalizationsNoContext().startupSection(); }
QString DesktopSettingsModel::launchAtLoginTitle() const { return appLocalizationsNoContext().launchAtLogin(); }
QString DesktopSettingsModel::launchAtLoginSubtitle() const {
    const AppLocalizations texts = appLocalizationsNoContext();
    return launchAtLoginUnavailable() ? texts.launchAtLoginUnavailable() : texts.launchAtLoginDescription(kAppName);
}
QString DesktopSettingsModel::startHiddenTitle() const { return appLocalizationsNoContext().startHidden(); }
QString DesktopSettingsModel::startHiddenSubtitle() const {
    return appLocalizationsNoContext().startHiddenDescription(kAppName);
}

DesktopSettingsModel::~DesktopSettingsModel() { close(); }

void DesktopSettingsModel::open() {
    if (open_) return;
    // A port handed over through usePort() wins; with no port and no factory the page still opens,
    // on the default view.
    if (!port_ && DesktopStartupPort::factory()) port_ = DesktopStartupPort::factory()();
    open_ = true;
    if (port_) listening_ = port_->listen([this] { emit changed(); });
    emit changed();
}

void DesktopSettingsModel::close() {
    if (!open_) return;
    open_ = false;
    // A change still waiting for its answer sees this and ends without a toast. Listening stops
    // before the port closes, so closing it does not reach the page.
    guard_.invalidate();
    listening_.reset();
    if (port_) port_->close();
}

// Without a port the default record applies: loading, with launch at login unavailable, so both
// switches are inactive.
DesktopStartupView DesktopSettingsModel::view() const { return port_ ? port_->view() : DesktopStartupView{}; }

bool DesktopSettingsModel::launchAtLoginEnabled() const {
    // One copy of the view serves the whole test. A state of requiresApproval leaves the row
    // active, while a change in progress disables it.
    const DesktopStartupView v = view();
    return !v.loading && !v.updating && v.launchAtLogin != LaunchAtLoginShown::unavailable &&
           v.launchAtLogin != LaunchAtLoginShown::error;
}

void DesktopSettingsModel::setToastContext(QQuickItem* item) {
    if (toastContext_ == item) return;
    toastContext_ = item;
    emit changed();
}

void DesktopSettingsModel::tapLaunchAtLogin() {
    // Only `enabled` counts as on, so a tap in the requiresApproval state asks to enable again.
    if (launchAtLoginEnabled()) detach(changeLaunchAtLogin(!launchAtLoginOn()));
}

void DesktopSettingsModel::tapStartHidden() {
    if (startHiddenEnabled()) detach(changeStartHidden(!startHidden()));
}

QCoro::Task<> DesktopSettingsModel::changeLaunchAtLogin(bool enabled) {
    if (!port_ || !open_) co_return;
    auto alive = guard_.watch();
    auto changing = port_->setLaunchAtLogin(enabled);
    // The port answers true for failure, so a toast follows true and success stays silent.
    const bool failed = co_await changing;
    if (!alive || !open_) co_return;
    if (failed) showToast(appLocalizationsNoContext().launchAtLoginUpdateFailed());
}

QCoro::Task<> DesktopSettingsModel::changeStartHidden(bool hidden) {
    if (!port_ || !open_) co_return;
    co_await port_->setStartHidden(hidden);
}

void DesktopSettingsModel::showToast(const QString& text) {
    if (toast_) {
        toast_(text);
        return;
    }
    // The qualifier is needed: the member of the same name would otherwise hide the free function.
    // With no handler and no item the text is dropped.
    if (toastContext_) vornak::showToast(toastContext_, text);
}

}  // namespace vornak
