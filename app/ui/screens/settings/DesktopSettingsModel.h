#pragma once
// The desktop start-up page: start at login and start hidden. The page binds the row states and
// calls the two taps; the state holder lives as long as the model is open.
#include "common/LibraryExport.h"
#include "ui/screens/settings/DesktopStartupPort.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vornak {

class VORNAK_SCREENS_EXPORT DesktopSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool launchAtLoginOn READ launchAtLoginOn NOTIFY changed)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY changed)
    Q_PROPERTY(bool launchAtLoginUnavailable READ launchAtLoginUnavailable NOTIFY changed)
    Q_PROPERTY(bool startHidden READ startHidden NOTIFY changed)
    Q_PROPERTY(bool startHiddenEnabled READ startHiddenEnabled NOTIFY changed)
    // The page's texts, from the desktop catalogue in the interface language.
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY changed)
    Q_PROPERTY(QString launchAtLoginTitle READ launchAtLoginTitle NOTIFY changed)
    Q_PROPERTY(QString launchAtLoginSubtitle READ launchAtLoginSubtitle NOTIFY changed)
    Q_PROPERTY(QString startHiddenTitle READ startHiddenTitle NOTIFY changed)
    Q_PROPERTY(QString startHiddenSubtitle READ startHiddenSubtitle NOTIFY changed)
    // The item the page's toast shows over.
    Q_PROPERTY(QQuickItem* toastContext READ toastContext WRITE setToastContext NOTIFY changed)

public:
    explicit DesktopSettingsModel(QObject* parent = nullptr);
    ~DesktopSettingsModel() override;

    // Takes a holder from the installed factory unless one was given (tests).
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    void usePort(std::unique_ptr<DesktopStartupPort> port) { port_ = std::move(port); }
    // Empty: the page's toast over `toastContext`.
    void setToast(std::function<void(const QString&)> toast) { toast_ = std::move(toast); }

    DesktopStartupView view() const;
    bool loading() const { return view().loading; }
    bool launchAtLoginOn() const { return view().launchAtLogin == LaunchAtLoginShown::enabled; }
    bool launchAtLoginEnabled() const;
    bool launchAtLoginUnavailable() const { return view().launchAtLogin == LaunchAtLoginShown::unavailable; }
    bool startHidden() const { return view().startHidden; }
    bool startHiddenEnabled() const { return !view().loading; }
    QString pageTitle() const;
    QString sectionTitle() const;
    QString launchAtLoginTitle() const;
    // "unavailable" while nothing is known yet (the first read), else the normal line.
    QString launchAtLoginSubtitle() const;
    QString startHiddenTitle() const;
    QString startHiddenSubtitle() const;
    QQuickItem* toastContext() const { return toastContext_; }
    void setToastContext(QQuickItem* item);

    // The rows' taps: the opposite of what each switch shows; nothing while the row is inactive.
    Q_INVOKABLE void tapLaunchAtLogin();
    Q_INVOKABLE void tapStartHidden();
    QCoro::Task<> changeLaunchAtLogin(bool enabled);
    QCoro::Task<> changeStartHidden(bool hidden);

signals:
    void changed();

private:
    void showToast(const QString& text);

    std::unique_ptr<DesktopStartupPort> port_;
    Subscription listening_;
    std::function<void(const QString&)> toast_;
    QPointer<QQuickItem> toastContext_;
    bool open_ = false;
    LifetimeGuard guard_;
};

}  // namespace vornak
