/*
 * Keeps the mandatory update page in step with the update gate and runs the install behind its
 * button. The constructor subscribes to the gate's status and release, and every change, like each
 * step of an install, goes out through the one changed signal that all the properties share.
 * runInstall either asks the gate for a check or drives a single install, and an outcome meant for
 * the browser goes on to openProductSite. Services left empty are replaced by the process's own at
 * the moment they are used. bindUpdateGate works apart from the model: it gives the root frame the
 * page component and a flag that follows the gate.
 */
#include "ui/screens/update/MandatoryUpdateModel.h"

#include "backend/AppBuildConfig.h"
#include "connect/UpdateBanner.h"
#include "i18n/LanguageChanges.h"
#include "log/AppLog.h"
#include "log/HostErrors.h"
#include "ui/screens/update/UpdateInstallFlow.h"
#include "ui/shell/UrlLauncher.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <cmath>

namespace vornak {

QString mandatoryUpdateButtonLabel(bool installing, double progress, const UiStrings& s) {
    if (!installing) return s.updateDownloadAndInstall();
    // The progress stays 0 until a call with a known total arrives, so a download of unknown size
    // keeps the text without a figure. After that 0.426 is shown as 43.
    if (progress <= 0) return downloadingText(std::nullopt, s);
    return downloadingText(static_cast<int>(std::lround(progress * 100)), s);
}

bool openProductSite(const std::optional<AppUpdateInfo>& update, const std::function<bool(const QUrl&)>& openUpdate,
                     const std::function<bool(const QString&)>& openSite, const QString& siteUrl) {
    // The release page comes from the backend's answer and this program runs elevated: only an
    // https address with a host goes out; anything else falls back to the site the build names.
    if (update && !update->releasePageUrl.isEmpty() &&
        openUpdateLink(update->releasePageUrl.toString(QUrl::FullyEncoded), openUpdate))
        return true;
    if (siteUrl.isEmpty() || !openSite) return false;
    // An opener that throws counts as one that did not open, so the caller only has to look at the
    // result.
    try {
        return openSite(siteUrl);
    } catch (...) {
        return false;
    }
}

// Returned by reference, so assigning to the result installs a provider. A model asks for its
// services once, in its constructor; a provider installed later does not reach a model that
// already exists.
std::function<MandatoryUpdateServices()>& MandatoryUpdateServices::provider() {
    static std::function<MandatoryUpdateServices()> installed;
    return installed;
}

MandatoryUpdateServices MandatoryUpdateServices::current() {
    const auto& installed = provider();
    return installed ? installed() : MandatoryUpdateServices{};
}

MandatoryUpdateModel::MandatoryUpdateModel(QObject* parent)
    : MandatoryUpdateModel(MandatoryUpdateServices::current(), parent) {}

MandatoryUpdateModel::MandatoryUpdateModel(MandatoryUpdateServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // Read directly, so an update found before the page was made is there from the start; the
    // subscription below follows the later ones.
    update_ = gate().release.value();
    statusWatch_ = gate().status.subscribe([this](const ApkGateVerdict&) { emit changed(); });
    // A new check result shows its update; the page's own state stays.
    releaseWatch_ = gate().release.subscribe([this](const std::optional<AppUpdateInfo>& release) {
        update_ = release;
        emit changed();
    });
    // The version line and the button label are built from the current strings on each read, so a
    // change of language only needs the signal that makes QML read them again.
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &MandatoryUpdateModel::changed);
}

MandatoryUpdateModel::~MandatoryUpdateModel() = default;

UpdateGate& MandatoryUpdateModel::gate() const { return services_.gate ? *services_.gate : UpdateGate::instance(); }

void MandatoryUpdateModel::log(const QString& line) const { services_.log ? services_.log(line) : appLog(line); }

bool MandatoryUpdateModel::blocked() const { return gate().status.value().level == ApkGateLevel::blocked; }

QString MandatoryUpdateModel::versionLine() const {
    return update_ ? currentStrings()->versionAvailable(update_->version) : QString();
}

QString MandatoryUpdateModel::buttonLabel() const {
    return mandatoryUpdateButtonLabel(installing_, progress_, *currentStrings());
}

void MandatoryUpdateModel::install() { detach(runInstall()); }

QCoro::Task<> MandatoryUpdateModel::runInstall() {
    if (!update_) {
        // Nothing to install yet: one check, shared with any other that runs; its update, when it
        // finds one, reaches the page through the gate's release.
        auto refreshing = gate().refreshOnce();
        // Nothing of the model is used after this wait, so it needs no lifetime check, unlike the
        // install further down.
        co_await refreshing;
        co_return;
    }
    // The flag is set before the first suspension, so a second press during the download ends here
    // and cannot start another install.
    if (installing_) co_return;
    installing_ = true;
    progress_ = 0;
    error_.clear();
    emit changed();
    // The page can be destroyed while the install is suspended. The progress callback and the
    // coroutine each hold their own copy of this watch and ask it before they touch a member.
    const auto alive = guard_.watch();
    UpdateProgress onProgress = [this, alive](qint64 received, qint64 total) {
        // Without a total there is no fraction to compute, so the last figure stays. With one, 3
        // of 12 megabytes gives 0.25, which the button shows as 25.
        if (total <= 0 || !alive) return;
        progress_ = static_cast<double>(received) / static_cast<double>(total);
        emit changed();
    };
    AppUpdateInstallResult result = AppUpdateInstallResult::downloadFailed;
    std::optional<QString> failure;
    try {
        if (services_.install) {
            auto installing = services_.install(*update_, std::move(onProgress));
            result = co_await installing;
        } else {
            auto installing = UpdateService::instance().installUpdate(*update_, std::move(onProgress));
            result = co_await installing;
        }
    } catch (const std::exception& e) {
        failure = errorTypeName(e);
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    // An exception is logged by its type name alone and then handled as a failed download, so the
    // page shows the message for that outcome and the button works again.
    if (failure) {
        const QString line = QStringLiteral("обновление: установка с экрана обязательного обновления упала (") +
                             *failure + QLatin1Char(')');
        // log() reads services_, a member; once the model is gone the line has to go straight to
        // the app log.
        if (alive)
            log(line);
        else
            appLog(line);
        result = AppUpdateInstallResult::downloadFailed;
    }
    // The code below writes members, so a model destroyed in the meantime ends the run here, with
    // no message and no browser.
    if (!alive) co_return;
    installing_ = false;
    // Empty for a started installer and for the browser outcome, which clears the error line.
    // progress_ keeps its last value, but the label ignores it while nothing is installing, and
    // the next install resets it.
    error_ = installOutcomeMessage(result, *currentStrings());
    emit changed();
    if (result == AppUpdateInstallResult::useBrowser) openProductSite();
}

void MandatoryUpdateModel::openProductSite() {
    // A site address that is set but empty is not the same as none: the empty one leaves no site
    // to fall back to, while an absent one gives way to the build's address.
    const QString site = services_.siteUrl ? *services_.siteUrl : appBuildConfig().siteUrl;
    const auto openSite =
        services_.openSite ? services_.openSite : std::function<bool(const QString&)>([](const QString& address) {
            return UrlLauncher::instance().openExternal(address);
        });
    (void)vornak::openProductSite(
        update_, services_.openUpdate ? services_.openUpdate : std::function<bool(const QUrl&)>(openUpdateAddress),
        openSite, site);
}

namespace {

// Keeps the frame's flag on the gate's status for as long as the frame lives.
class UpdateGateFrameBinding final : public QObject {
public:
    // The frame is the QObject parent, so it deletes this binding and with it the subscription.
    // The present verdict is applied by hand first, so the flag is right before the status next
    // changes.
    UpdateGateFrameBinding(QQuickItem* frame, UpdateGate& gate) : QObject(frame), frame_(frame) {
        setObjectName(QStringLiteral("vn-update-gate-binding"));
        apply(gate.status.value());
        watch_ = gate.status.subscribe([this](const ApkGateVerdict& verdict) { apply(verdict); });
    }

private:
    void apply(const ApkGateVerdict& verdict) {
        // The QPointer turns null once the frame is destroyed, so a verdict arriving after that is
        // ignored.
        if (frame_) frame_->setProperty("updateGateBlocked", verdict.level == ApkGateLevel::blocked);
    }
    QPointer<QQuickItem> frame_;
    Subscription watch_;
};

}  // namespace

void bindUpdateGate(QQuickItem* frame, UpdateGate& gate) {
    // A missing frame, or one that belongs to no QML engine, is left without page and flag, as the
    // component cannot be built without an engine.
    QQmlEngine* engine = frame ? qmlEngine(frame) : nullptr;
    if (!engine) return;
    // Owned by the frame. The source is the text given below; its address serves as the base for
    // relative names and appears in error messages, and nothing is loaded from it.
    auto* page = new QQmlComponent(engine, frame);
    page->setData(QByteArrayLiteral("import Vornak.Screens\nMandatoryUpdateScreen {}\n"),
                  QUrl(QStringLiteral("qrc:/vornak/update-gate.qml")));
    // The page goes into its slot before the binding sets the flag, so a frame that turns out to
    // be blocked at once already has something to show.
    frame->setProperty("updateGate", QVariant::fromValue(page));
    new UpdateGateFrameBinding(frame, gate);
}

}  // namespace vornak
