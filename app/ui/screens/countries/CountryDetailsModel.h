#pragma once
// The country details sheet's state: the facts of the country (live while the tunnel runs there,
// ticking once a second on the app clock), the way to its server list, the copy for support and the
// height the sheet asks of its host.
#include "common/LibraryExport.h"
#include "common/Clock.h"
#include "common/Observable.h"
#include "connect/CountryListController.h"
#include "desktop/VpnActionState.h"
#include "ui/screens/countries/CountryDetails.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "ui/screens/countries/ServerListBuilder.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace vornak {

class RoutingShareClipboard;

// What the sheet reads of the app state.
struct DetailsConnection {
    VpnActionState action = VpnActionState::idle;
    qint64 runningEntryId = 0;
    std::optional<QString> publicAddress;
    std::optional<qint64> delayMs;
    qint64 ipGeneration = 0;
    bool operator==(const DetailsConnection&) const = default;
};

class VORNAK_SCREENS_EXPORT CountryDetailsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sheet's opener")
    // "hasCountry", "title", "code", "initials", "live", "notResponding", "chipTone", "chipText",
    // "uptimeLabel", "uptime", "ip", "protocol", "ping", "server".
    Q_PROPERTY(QVariantMap details READ details NOTIFY detailsChanged)

public:
    struct Links {
        std::function<void()> back;
        std::function<void(const QString& key)> openServers;
        std::function<DetailsConnection()> connection;
        std::function<std::shared_ptr<void>(std::function<void()>)> watchConnection;
        // When the running connection started (ms since the epoch); read when it becomes connected.
        std::function<std::optional<qint64>()> connectionStart;
        // The package version text; none until it is known.
        std::function<std::optional<QString>()> appVersion;
        std::function<QString()> linkKindName;
        std::function<CountryListFacts()> facts;
        // None: the system clipboard.
        RoutingShareClipboard* clipboard = nullptr;
        std::function<void(std::exception_ptr)> reportError;
    };

    CountryDetailsModel(CountryListController& controller, std::optional<QString> key,
                        ServerListBuilder::Sources sources, Links links, QObject* parent = nullptr);
    ~CountryDetailsModel() override;

    const CountryDetails& facts() const { return facts_; }
    QVariantMap details() const { return map_; }
    // The copy for support as it goes to the clipboard.
    QString supportText() const;

    Q_INVOKABLE void back();
    Q_INVOKABLE void openServers();
    Q_INVOKABLE void copyForSupport();
    // After a layout: the content's height plus the sheet frame (29) and the bottom gap becomes the
    // controller's sheet height, unless the sheet is covered by another one.
    Q_INVOKABLE void reportHeight(qreal contentHeight, qreal bottomGap);
    // While the server list is open over the sheet.
    void setCovered(bool covered) { covered_ = covered; }

signals:
    void detailsChanged();

private:
    void onConnection();
    void rebuild();

    CountryListController& controller_;
    std::optional<QString> key_;
    Links links_;
    ServerListBuilder builder_;
    HomeViewState view_;
    DetailsConnection connection_;
    std::optional<qint64> startedAtMs_;
    bool connected_ = false;
    bool covered_ = false;
    PeriodicTimer tick_;
    CountryDetails facts_;
    QVariantMap map_;
    Subscription viewSub_;
    std::shared_ptr<void> connectionWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vornak
