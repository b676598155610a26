#pragma once
// The more tab (`MoreScreenModel` in QML): the quick settings read once when the page opens, the
// badges, the update dot, the theme and the language read from the app state on every change, and
// the rows' actions: connect on launch, the residence page, the theme sheet's choice, the tour, the
// update check with its install, the sign-out and the hidden diagnostics switch on the version
// footer. The QML page only binds; every rule is here.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "ui/screens/settings/MoreScreenRules.h"
#include "ui/screens/settings/MoreScreenServices.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

namespace vornak {

class VORNAK_SCREENS_EXPORT MoreScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool connectOnLaunch READ connectOnLaunch NOTIFY changed)
    Q_PROPERTY(bool residenceLocked READ residenceLocked NOTIFY changed)
    Q_PROPERTY(QString residenceValue READ residenceValue NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    // "Version …", or the product's name when the version is not known.
    Q_PROPERTY(QString versionFooter READ versionFooter NOTIFY changed)
    // The update row's subtitle, empty when the version is not known.
    Q_PROPERTY(QString updateSubtitle READ updateSubtitle NOTIFY changed)
    Q_PROPERTY(int unreadNotifications READ unreadNotifications NOTIFY changed)
    Q_PROPERTY(int unreadSupport READ unreadSupport NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    Q_PROPERTY(QString languageValue READ languageValue NOTIFY changed)
    Q_PROPERTY(QString themeValue READ themeValue NOTIFY changed)
    // The item the page's dialogs, toasts and message bar open over.
    Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY changed)

public:
    explicit MoreScreenModel(QObject* parent = nullptr);
    explicit MoreScreenModel(MoreScreenServices services, QObject* parent = nullptr);
    ~MoreScreenModel() override;

    // Opening: follows the app state and starts the load. Closing: every later answer is dropped
    // (writes and the clean-up that started run to their end).
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    bool shown() const { return open_; }

    QCoro::Task<> load();
    bool loading() const { return loading_; }
    bool connectOnLaunch() const { return connectOnLaunch_; }
    bool residenceLocked() const { return residenceLocked_; }
    QString residenceCountry() const { return residenceCountry_; }
    QString residenceValue() const;
    QString versionText() const { return versionText_; }
    QString versionFooter() const;
    QString updateSubtitle() const;
    int unreadNotifications() const;
    int unreadSupport() const;
    bool updateAvailable() const;
    QString languageValue() const;
    QString themeValue() const;
    QQuickItem* page() const { return page_; }
    void setPage(QQuickItem* item);

    // The rows' actions.
    Q_INVOKABLE void toggleConnectOnLaunch();
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openResidence();
    Q_INVOKABLE void openAdvanced();
    Q_INVOKABLE void startTutorial();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void versionTapped();
    // The theme sheet's rows as it opens ("code", "title", "ticked"), and a pick's choice.
    Q_INVOKABLE QVariantList themeRows() const;
    Q_INVOKABLE void applyTheme(const QString& code);

    QCoro::Task<> residenceRoundTrip();
    QCoro::Task<> runUpdate();
    QCoro::Task<> applyThemeChoice(ThemeCode code);
    bool installingUpdate() const { return installingUpdate_; }

signals:
    void changed();

private:
    Preferences& prefs() const;
    AppStateStore& state() const;
    void log(const QString& line) const;
    void toast(const QString& text) const;
    InstallMessageBar messageBar() const;
    void go(const QString& path) const;
    void push(const QString& path) const;

    MoreScreenServices services_;
    bool loading_ = true;
    bool connectOnLaunch_ = false;
    bool residenceLocked_ = false;
    QString residenceCountry_;
    QString versionText_;
    bool installingUpdate_ = false;
    VersionTapCounter taps_;
    bool open_ = false;
    QPointer<QQuickItem> page_;
    Subscription stateChanges_;
    LifetimeGuard guard_;
};

}  // namespace vornak
