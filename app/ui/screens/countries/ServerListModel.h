#pragma once
// The server list of one country: its entries with the working ones first and the quickest on top
// (the order of equal entries stays, so rows keep their places across rebuilds), then its
// plan-locked servers; a tap picks exactly one server, a locked one leads to the paywall, and the
// note under throttled rows clears the marks.
#include "common/LibraryExport.h"
#include "common/Observable.h"
#include "connect/CountryListController.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "ui/screens/countries/CountryRowTexts.h"
#include "ui/screens/countries/KeyedRowsModel.h"
#include "ui/screens/countries/ServerListBuilder.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace vornak {

class Preferences;
class UiStrings;

struct ServerRow {
    CoreConfigRow entry;
    int index = 0;
    bool best = false;
    bool current = false;
    bool throttled = false;
    bool limit = false;
    QString name;
    QString protocol;
    QString badge;
    PingDisplay ping;
};

struct LockedServerRow {
    LockedServer server;
    QString name;
    QString protocol;
    QString planLabel;
};

struct ServerListView {
    QList<ServerRow> rows;
    QList<LockedServerRow> locked;
    // Some row is throttled: the note and the link that clears the marks follow.
    bool throttledNote = false;
};

// Unthrottled entries first; then by delay, where 1..8999 counts as itself, anything else below
// 10000 as 9000 and 10000 or more as 11001; equal entries keep their order.
QList<CoreConfigRow> sortedServerEntries(const QList<CoreConfigRow>& entries, const QSet<QString>& throttledTags);
ServerListView serverListView(const CountryItem& country, qint64 selectedId, const QSet<QString>& throttledTags,
                              const UiStrings& strings);

class VORNAK_SCREENS_EXPORT CountryServerListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sheet's opener")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasCountry READ hasCountry NOTIFY changed)
    Q_PROPERTY(bool throttledNote READ throttledNote NOTIFY changed)
    // "id", "kind" (server or locked), "position" (the row's place among the servers), "best", "current", "throttled", "limit", "name",
    // "protocol", "badge", "pingText", "pingTone", "planLabel".
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

public:
    struct Links {
        std::function<void()> back;
        std::function<void()> closeAllSheets;
        std::function<void()> openPaywall;
        // Drops every throttle mark.
        std::function<void()> resetMarks;
        std::function<CountryListFacts()> facts;
        Preferences* prefs = nullptr;
        std::function<void(std::exception_ptr)> reportError;
    };

    CountryServerListModel(CountryListController& controller, QString key, ServerListBuilder::Sources sources,
                           Links links, QObject* parent = nullptr);
    ~CountryServerListModel() override;

    QString title() const { return title_; }
    bool hasCountry() const { return country_.has_value(); }
    bool throttledNote() const { return view_.throttledNote; }
    QObject* rowsObject() { return &rows_; }
    KeyedRowsModel& rows() { return rows_; }
    const ServerListView& view() const { return view_; }
    ServerListBuilder& builder() { return builder_; }

    Q_INVOKABLE void pick(int row);
    Q_INVOKABLE void openLocked();
    Q_INVOKABLE void clearMarks();
    Q_INVOKABLE void back();

    QCoro::Task<> pickTask(int row);

signals:
    void changed();

private:
    void rebuild();
    Preferences& prefs() const;

    CountryListController& controller_;
    QString key_;
    Links links_;
    ServerListBuilder builder_;
    HomeViewState state_;
    std::optional<CountryItem> country_;
    QString title_;
    ServerListView view_;
    KeyedRowsModel rows_;
    Subscription viewSub_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vornak
