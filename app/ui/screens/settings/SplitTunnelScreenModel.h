#pragma once
// The split-tunnel page: which installed programs use the tunnel. The mode and the two tick sets
// are stored for the next start of the tunnel; the page can reconnect to apply them at once. The
// QML page only binds; the order, the filter, the save order and the reconnect line are here.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Observable.h"
// moc cannot read the table macros of the routing and configuration enumerations, and the Qt side
// of the class needs none of them.
#ifndef Q_MOC_RUN
#include "desktop/SplitTunnelSettings.h"
#include "ui/screens/settings/SettingsPageRules.h"
#endif

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class AppStateStore;
class Preferences;

inline const QString kSplitTunnelReconnectReason = QStringLiteral("настройки: приложения вне туннеля");

struct SplitTunnelScreenServices {
    // None: the process-wide preferences and app state.
    Preferences* prefs = nullptr;
    AppStateStore* state = nullptr;
    // Empty: the platform's list (AppPaths::installedApps).
    std::function<QCoro::Task<QList<InstalledApp>>()> installedApps;
    // Recreates the running tunnel with the reason for the log; a failure is thrown.
    std::function<QCoro::Task<>(QString reason)> restart;
    // Where a failure of the page's reconnect goes; empty: dropped.
    std::function<void(std::exception_ptr)> reportError;
    // The preference writes; empty: the preference file's.
    std::function<Status(const QString& key, const QString& text)> writeText;
    std::function<Status(const QString& key, const QStringList& list)> writeList;

    static SplitTunnelScreenServices current();
    // Installed by the composition root (the restart) and by tests.
    static std::function<SplitTunnelScreenServices()>& provider();
};

class VORNAK_SCREENS_EXPORT SplitTunnelScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    // "off", "exclude" or "include".
    Q_PROPERTY(QString mode READ modeName NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The shown entries in order: maps "name", "id" and "ticked".
    Q_PROPERTY(QVariantList shownApps READ shownAppRows NOTIFY changed)
    Q_PROPERTY(bool reconnectShown READ reconnectShown NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)

public:
    explicit SplitTunnelScreenModel(QObject* parent = nullptr);
    explicit SplitTunnelScreenModel(SplitTunnelScreenServices services, QObject* parent = nullptr);
    ~SplitTunnelScreenModel() override;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    QCoro::Task<> load();

    bool loading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    const SplitTunnelSettings& settings() const { return settings_; }
    QString modeName() const;
    QString query() const { return query_; }
    void setQuery(const QString& query);
    const QList<InstalledApp>& apps() const { return apps_; }
    QList<InstalledApp> shownApps() const { return filteredInstalledApps(apps_, query_); }
    QVariantList shownAppRows() const;
    bool changedSinceReconnect() const { return changedSinceReconnect_; }
    // The line shows only while a tunnel runs: without one the next start applies the change anyway.
    bool reconnectShown() const;
    bool reconnecting() const { return reconnecting_; }
    // The identifiers ticked in the current mode (none in off).
    QStringList tickedApps() const;

    Q_INVOKABLE void chooseMode(const QString& name);
    Q_INVOKABLE void toggleApp(const QString& id);
    Q_INVOKABLE void tapReconnect();
    void selectMode(SplitTunnelMode mode);
    // True when every key was written.
    bool save();
    QCoro::Task<> reconnect();

signals:
    void changed();

private:
    Preferences& prefs() const;
    AppStateStore& state() const;
    // The set of the current mode; none in off.
    QStringList* currentSet();

    SplitTunnelScreenServices services_;
    SplitTunnelSettings settings_;
    QList<InstalledApp> apps_;
    QString query_;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool changedSinceReconnect_ = false;
    bool reconnecting_ = false;
    bool open_ = false;
    Subscription stateChanges_;
    LifetimeGuard guard_;
};

}  // namespace vornak
