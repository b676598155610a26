#pragma once
// The routing page's state and every action its controls start. The page is QML that only binds:
// it shows `sections` in order with their data, the pack cards of `packCards`, and calls the `tap…`
// methods; the C++ actions are the same steps as awaitable tasks for tests and for the sections to
// come. Every step after an await first checks that the page is still open; once it is closed an
// answer changes nothing here (service calls that were started run to their end).
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Observable.h"
// moc cannot read the table macros of the routing enumerations, and the Qt side of the class
// needs none of them.
#ifndef Q_MOC_RUN
#include "routing/GeoEnums.h"
#include "routing/GeoPackStatus.h"
#include "ui/screens/routing/RoutingPackView.h"
#include "ui/screens/routing/RoutingScreenServices.h"
#include "ui/screens/routing/RoutingSections.h"

namespace vornak {
// The main column's sections, in their order; the side column holds the packs.
VN_GEO_ENUM(RoutingSection, reconnectApplying, reconnectPending, mode, categories, services, quic, ads, userRules,
            directDns, programs, transfer)
}  // namespace vornak
#endif

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class RoutingShareClipboard;


inline const QString kRoutingReconnectReason = QStringLiteral("настройки: маршрутизация");

class VORNAK_SCREENS_EXPORT RoutingScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Names of the main column's sections in order: "reconnectApplying", "mode", "transfer", ...
    Q_PROPERTY(QStringList sections READ sectionNames NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool needsReconnect READ needsReconnect NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool checkingUpdates READ checkingUpdates NOTIFY changed)
    // One map per card: "pack", "key", "title", "status", "tone" (muted, success, warning, danger),
    // "sizeLine", "originLine", "partial" (each "" when not shown), "progressShown", "progress"
    // (0..1, or -1 while indeterminate) and "buttons" (maps "action", "label", "enabled",
    // "destructive", "primary", "key"), and "actions", the buttons' action names.
    Q_PROPERTY(QVariantList packCards READ packCards NOTIFY changed)
    // The names of the packs that have a card, in order: the cards stay while only their data
    // changes, so a focused button keeps its focus through a download's progress.
    Q_PROPERTY(QStringList packNames READ packNames NOTIFY changed)
    Q_PROPERTY(bool updateCheckShown READ updateCheckShown NOTIFY changed)
    Q_PROPERTY(QString userRuleInput READ userRuleInput WRITE setUserRuleInput NOTIFY changed)
    Q_PROPERTY(QString programInput READ programInput WRITE setProgramInput NOTIFY changed)
    // The adders' error names ("" when none): GeoUserRuleError and GeoProcessError members.
    Q_PROPERTY(QString userRuleError READ userRuleErrorName NOTIFY changed)
    Q_PROPERTY(QString programError READ programErrorName NOTIFY changed)
    // "direct" or "proxy".
    Q_PROPERTY(QString newRuleDirection READ newRuleDirectionName WRITE chooseNewRuleDirection NOTIFY changed)
    // The main column's rows, made once per change: "reconnect", "mode", "categories", "services",
    // "quic", "ads", "userRules", "dns", "programs" (see sectionsView). Each list of rows comes
    // with "names", the rows' keys in order, which stay equal while only the rows' data changes,
    // so the focused row survives a rebuild.
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    // The item the page's dialogs open over.
    Q_PROPERTY(QQuickItem* dialogContext READ dialogContext WRITE setDialogContext NOTIFY changed)

public:
    // With the services a page opened now works with.
    explicit RoutingScreenModel(QObject* parent = nullptr);
    explicit RoutingScreenModel(RoutingScreenServices services, QObject* parent = nullptr);
    ~RoutingScreenModel() override;

    // Opening: listens to the settings, the packs and the connection, records the keys the change
    // test compares with, fetches the current key and starts the settings and titles loads.
    Q_INVOKABLE void open();
    // Closing: stops listening; every later answer is dropped.
    Q_INVOKABLE void close();
    bool shown() const { return open_; }

    // --- Keys and the change test ---
    QString configKey() const;
    QString directDnsUrl() const;
    QString packStatesKey() const;
    const std::optional<QString>& currentGeoKey() const { return currentGeoKey_; }
    QCoro::Task<> refreshCurrentGeoKey();
    bool needsReconnect() const;

    // --- Sections ---
    QList<RoutingSection> sectionList() const;
    QStringList sectionNames() const;
    bool connected() const;
    bool restarting() const;

    // Everything the sections read, now.
    RoutingPageData pageData() const;
    QVariantMap view() const;

    // --- Packs ---
    RoutingPackView packView(GeoPackId pack) const;
    std::optional<GeoPackReady> readyPack(GeoPackId pack) const;
    QVariantList packCards() const;
    QStringList packNames() const;
    bool updateCheckShown() const;
    bool checkingUpdates() const { return checkingUpdates_; }

    // --- State of the inputs and actions ---
    bool busy() const { return busy_; }
    bool reconnecting() const { return reconnecting_; }
    QString userRuleInput() const { return userRuleInput_; }
    void setUserRuleInput(const QString& text);
    QString programInput() const { return programInput_; }
    void setProgramInput(const QString& text);
    std::optional<GeoUserRuleError> userRuleError() const { return userRuleError_; }
    std::optional<GeoProcessError> programError() const { return programError_; }
    QString userRuleErrorName() const;
    QString programErrorName() const;
    GeoDirection newRuleDirection() const;
    void setNewRuleDirection(GeoDirection direction);
    QString newRuleDirectionName() const { return memberName(newRuleDirection()); }
    void chooseNewRuleDirection(const QString& name);
    QQuickItem* dialogContext() const { return dialogContext_; }
    void setDialogContext(QQuickItem* item);

    // --- Actions ---
    void selectMode(GeoMode mode);
    // Asks the page to bring the pack's card into view and focus its primary button.
    void revealPack(GeoPackId pack);
    void addUserRule();
    void addProgram();
    QCoro::Task<> reconnect();
    void exportSettings();
    QCoro::Task<> importSettings();
    QCoro::Task<> checkPackUpdates();
    void downloadPack(GeoPackId pack);
    QCoro::Task<bool> confirmStopDownload();
    QCoro::Task<bool> confirmAndDeletePack(GeoPackId pack);

    // What the page's controls call.
    Q_INVOKABLE void tapPackButton(const QString& pack, const QString& action);
    Q_INVOKABLE void tapUpdateCheck();
    Q_INVOKABLE void tapExport();
    Q_INVOKABLE void tapImport();
    Q_INVOKABLE void tapReconnect();
    Q_INVOKABLE void tapMode(const QString& mode);
    Q_INVOKABLE void tapRevealPack(const QString& pack);
    Q_INVOKABLE void tapResume();
    Q_INVOKABLE void tapDownloadModePack();
    Q_INVOKABLE void tapCategoryDirection(const QString& name, const QString& direction);
    Q_INVOKABLE void tapService(const QString& name, bool on);
    Q_INVOKABLE void tapBlockQuic(bool on);
    // The ads switch, or a tap on its row: without the list both reveal its card.
    Q_INVOKABLE void tapAdBlock(bool on);
    Q_INVOKABLE void tapUserRuleDirection(const QString& host, const QString& direction);
    Q_INVOKABLE void tapRemoveUserRule(const QString& host);
    Q_INVOKABLE void tapDirectDns(const QString& name);
    Q_INVOKABLE void tapRemoveProgram(const QString& name);
    Q_INVOKABLE void tapAddUserRule() { addUserRule(); }
    Q_INVOKABLE void tapAddProgram() { addProgram(); }
    // Whether the two columns stand side by side at this width.
    Q_INVOKABLE static bool twoColumns(qreal width);

signals:
    void changed();
    // The page scrolls the card to a tenth of its height and focuses its primary button.
    void revealRequested(const QString& pack);

private:
    class Ports;

    GeoRouting& routing() const;
    GeoPacks& packs() const;
    RoutingShareClipboard& clipboard() const;
    std::function<void(const QString&)> toastSink() const;
    void sourceChanged();
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadTitles();
    // Runs an action the page started, handing its failure to the error hook.
    void runFromPage(QCoro::Task<> task);
    static QCoro::Task<> reportFailure(QCoro::Task<> task, std::function<void(std::exception_ptr)> report);

    RoutingScreenServices services_;
    std::shared_ptr<Ports> ports_;
    bool open_ = false;
    QString configKeyAtOpen_;
    QString packStatesKeyAtOpen_;
    std::optional<QString> currentGeoKey_;
    quint64 geoKeyRequest_ = 0;
    bool checkingUpdates_ = false;
    bool busy_ = false;
    bool reconnecting_ = false;
    std::optional<GeoDirection> newRuleDirection_;
    std::optional<GeoUserRuleError> userRuleError_;
    std::optional<GeoProcessError> programError_;
    QString userRuleInput_;
    QString programInput_;
    QPointer<QQuickItem> dialogContext_;
    mutable std::optional<QVariantMap> view_;
    mutable VnLang viewLocale_ = VnLang::ru;
    Subscription routingSub_;
    Subscription packsSub_;
    Subscription connectionSub_;
    LifetimeGuard guard_;
};

}  // namespace vornak
