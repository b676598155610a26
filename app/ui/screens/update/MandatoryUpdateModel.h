#pragma once
// The mandatory update page (`MandatoryUpdateModel` in QML) that covers the whole window while the
// update gate is blocked: the update it knows, the install with its progress and its error, and
// the browser way to the new version. The page cannot be left; it goes when the gate opens.
#include "common/LibraryExport.h"
#include "backend/AppUpdateInfo.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "connect/UpdateGate.h"
#include "i18n/UiStrings.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>

namespace vornak {

// The main button's label: "Download and install" while idle; while installing, the rounded
// percentage once some of the file has come, else "Downloading…".
QString mandatoryUpdateButtonLabel(bool installing, double progress, const UiStrings& s);

// The release page of `update` through the update links' checks (https with a host only); when
// there is no update, no page or the page is refused or does not open, the product site's own
// address. Never throws; false when nothing opened.
bool openProductSite(const std::optional<AppUpdateInfo>& update, const std::function<bool(const QUrl&)>& openUpdate,
                     const std::function<bool(const QString&)>& openSite, const QString& siteUrl);

struct MandatoryUpdateServices {
    // None: the process's gate (its status, its release and its refresh).
    UpdateGate* gate = nullptr;
    // None: the update service's install.
    std::function<QCoro::Task<AppUpdateInstallResult>(AppUpdateInfo, UpdateProgress)> install;
    // The opener of the update's addresses; none: the installed update opener.
    std::function<bool(const QUrl&)> openUpdate;
    // Opens the product site's address in the browser; none: the URL launcher.
    std::function<bool(const QString&)> openSite;
    // None: the build's site address.
    std::optional<QString> siteUrl;
    // None: the app log.
    std::function<void(const QString&)> log;

    static MandatoryUpdateServices current();
    // Installed by tests and the screenshot tool (empty: the process's services).
    static std::function<MandatoryUpdateServices()>& provider();
};

class VORNAK_SCREENS_EXPORT MandatoryUpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool updateKnown READ updateKnown NOTIFY changed)
    // "Version N is available", empty while no update is known.
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    explicit MandatoryUpdateModel(QObject* parent = nullptr);
    explicit MandatoryUpdateModel(MandatoryUpdateServices services, QObject* parent = nullptr);
    ~MandatoryUpdateModel() override;

    bool blocked() const;
    bool updateKnown() const { return update_.has_value(); }
    const std::optional<AppUpdateInfo>& update() const { return update_; }
    QString versionLine() const;
    bool installing() const { return installing_; }
    double progress() const { return progress_; }
    QString error() const { return error_; }
    QString buttonLabel() const;

    // The main button: a check when no update is known, else the install (one at a time).
    Q_INVOKABLE void install();
    // The browser button, also run after an install that leaves the download to the browser.
    Q_INVOKABLE void openProductSite();

    QCoro::Task<> runInstall();

signals:
    void changed();

private:
    UpdateGate& gate() const;
    void log(const QString& line) const;

    MandatoryUpdateServices services_;
    std::optional<AppUpdateInfo> update_;
    bool installing_ = false;
    double progress_ = 0;
    QString error_;
    Subscription statusWatch_;
    Subscription releaseWatch_;
    LifetimeGuard guard_;
};

// Puts the mandatory update page into the update gate's slot of the root frame `frame` and keeps
// the frame's `updateGateBlocked` on the gate's status, for as long as the frame lives.
void bindUpdateGate(QQuickItem* frame, UpdateGate& gate);

}  // namespace vornak
