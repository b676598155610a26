#pragma once
// The advanced settings page: FakeDNS, the tunnel's two DNS servers, IPv6 and metrics, the routing
// summary and the diagnostics report. None of it touches a running tunnel; the services read the
// settings at the next start. The QML page only binds; every rule is here.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Observable.h"
// moc cannot read the table macros of the routing and configuration enumerations, and the Qt side
// of the class needs none of them.
#ifndef Q_MOC_RUN
#include "desktop/TunSettings.h"
#include "ui/screens/settings/SettingsPageRules.h"
#endif
#include "ui/screens/settings/AdvancedScreenServices.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

// Where a stored "tunSetting" that could not be read is kept before the page saves a whole set over
// it: a rescue copy for a person to look at, which nothing reads back.
inline const QString kTunSettingBackupKey = QStringLiteral("tunSettingBackup");

class VORNAK_SCREENS_EXPORT AdvancedScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool fakeDnsEnabled READ fakeDnsEnabled NOTIFY changed)
    Q_PROPERTY(bool sendingLogs READ sendingLogs NOTIFY changed)
    Q_PROPERTY(QString dnsIPv4 READ dnsIPv4 NOTIFY changed)
    Q_PROPERTY(QString dnsIPv6 READ dnsIPv6 NOTIFY changed)
    Q_PROPERTY(bool enableIPv6 READ enableIPv6 NOTIFY changed)
    Q_PROPERTY(bool metricsEnabled READ metricsEnabled NOTIFY changed)
    Q_PROPERTY(QString routingSummary READ routingSummary NOTIFY changed)
    // The item the DNS dialog opens over.
    Q_PROPERTY(QQuickItem* dialogContext READ dialogContext WRITE setDialogContext NOTIFY changed)

public:
    explicit AdvancedScreenModel(QObject* parent = nullptr);
    explicit AdvancedScreenModel(AdvancedScreenServices services, QObject* parent = nullptr);
    ~AdvancedScreenModel() override;

    // Opening: listens to the routing settings and packs, starts the load and the packs' notice.
    Q_INVOKABLE void open();
    // Closing: every later answer is dropped (writes that started run to their end).
    Q_INVOKABLE void close();
    bool shown() const { return open_; }

    QCoro::Task<> load();
    bool loading() const { return loading_; }
    bool fakeDnsEnabled() const { return fakeDnsEnabled_; }
    bool sendingLogs() const { return sendingLogs_; }
    const TunSettings& tunSettings() const { return tun_; }
    QString dnsIPv4() const { return tun_.tunDnsIPv4; }
    QString dnsIPv6() const { return tun_.tunDnsIPv6; }
    bool enableIPv6() const { return tun_.enableIPv6; }
    bool metricsEnabled() const { return tun_.metricsEnabled; }
    QString routingSummary() const;
    QQuickItem* dialogContext() const { return dialogContext_; }
    void setDialogContext(QQuickItem* item);

    Q_INVOKABLE bool twoColumns(qreal contentWidth) const { return advancedUsesTwoColumns(contentWidth); }

    // The rows' actions.
    Q_INVOKABLE void setFakeDns(bool enabled);
    Q_INVOKABLE void setIPv6(bool enabled);
    Q_INVOKABLE void setMetrics(bool enabled);
    Q_INVOKABLE void editDns(bool ipv6);
    Q_INVOKABLE void tapSendLogs();
    Q_INVOKABLE void openDesktopSettings();
    Q_INVOKABLE void openRouting();

    QCoro::Task<> editDnsServer(DnsFamily family);
    // Applies a dialog's answer: none or empty keeps the value, a wrong family is refused.
    void applyDnsAnswer(DnsFamily family, const std::optional<QString>& answer);
    QCoro::Task<> sendLogs();

signals:
    void changed();

private:
    Preferences& prefs() const;
    void changeTun(const std::function<void(TunSettings&)>& change);
    void toast(const QString& text) const;
    void pushUnderCurrentTab(const QString& page);

    AdvancedScreenServices services_;
    TunSettings tun_;
    bool loading_ = true;
    bool fakeDnsEnabled_ = true;
    bool sendingLogs_ = false;
    // The stored TUN settings could not be read: the first save keeps them aside.
    bool tunUnreadable_ = false;
    bool open_ = false;
    QPointer<QQuickItem> dialogContext_;
    Subscription routingChanges_;
    Subscription packChanges_;
    LifetimeGuard guard_;
};

}  // namespace vornak
