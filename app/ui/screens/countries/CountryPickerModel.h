#pragma once
// The state of one country list (the countries tab, the home's sheet or its side panel): the search
// text, the recent countries and the country-mode flag, the rows built from the latest snapshot
// and view state, and what a tap on a row, the details button, the bottom block, pull-to-refresh
// and the mobile network block do. Every action goes to the connection side through the list's
// `CountryListController`.
#include "common/LibraryExport.h"
#include "common/Observable.h"
#include "connect/CountryListController.h"
#include "servers/CountryGroups.h"
#include "servers/NetworkVerdicts.h"
#include "ui/screens/countries/CountryListRows.h"
#include "ui/screens/countries/KeyedRowsModel.h"
#include "ui/screens/countries/ServerListBuilder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>

namespace vornak {

class Preferences;

enum class VnCountryListVariant { panel, sheet, tab };
VORNAK_ENUM_TRAITS(VnCountryListVariant, {E::panel, "panel", "panel"}, {E::sheet, "sheet", "sheet"},
                   {E::tab, "tab", "tab"})

// What the list reads beside the snapshot and the view state.
struct CountryListFacts {
    bool planFree = false;
    bool subscriptionActive = true;
    bool showMeteredTab = false;
    bool pinging = false;
    // The traffic quota as the mobile network block reads it.
    QVariantMap quota;
    NetworkMode networkMode = NetworkMode::unknown;
    NetworkKind networkKind = NetworkKind::unknown;
};

class VORNAK_SCREENS_EXPORT CountryPickerModel : public QObject, private CountryListView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows the list")
    Q_PROPERTY(QString variant READ variantName CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(bool planFree READ planFree NOTIFY factsChanged)
    Q_PROPERTY(bool subscriptionActive READ subscriptionActive NOTIFY factsChanged)
    Q_PROPERTY(bool pinging READ pinging NOTIFY factsChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // The mobile network block's inputs: "quota", "showMeteredTab", "anyLimitEntry", "modeOn".
    Q_PROPERTY(QVariantMap metered READ metered NOTIFY meteredChanged)

public:
    struct Links {
        // After a successful pick (tab: home; sheet: close it; panel: none).
        std::function<void()> onPicked;
        // The details of a country by its key; none: no details buttons (the panel).
        std::function<void(const QString& key)> onDetails;
        std::function<void()> openPaywall;
        // The top-up, asked to turn the mobile network mode on once paid.
        std::function<void()> openTopUp;
        std::function<void()> openMeteredInfo;
        std::function<CountryListFacts()> facts;
        // Hears of changes of the facts; the model keeps the returned holder while it lives.
        std::function<std::shared_ptr<void>(std::function<void()>)> watchFacts;
        // None: the process's preferences.
        Preferences* prefs = nullptr;
        std::function<void(std::exception_ptr)> reportError;
    };

    CountryPickerModel(CountryListController& controller, VnCountryListVariant variant,
                       ServerListBuilder::Sources sources, Links links, QObject* parent = nullptr);
    ~CountryPickerModel() override;

    VnCountryListVariant variant() const { return variant_; }
    QString variantName() const { return memberName(variant_); }
    QString title() const;
    QString query() const { return query_; }
    void setQuery(const QString& query);
    KeyedRowsModel& rows() { return rows_; }
    const QList<CountryListRow>& rowList() const { return rowList_; }
    QObject* rowsObject() { return &rows_; }
    const QList<CountryItem>& items() const { return items_; }
    bool planFree() const { return facts_.planFree; }
    bool subscriptionActive() const { return facts_.subscriptionActive; }
    bool pinging() const { return facts_.pinging; }
    bool refreshing() const { return refreshing_; }
    QVariantMap metered() const;
    const QStringList& recentKeys() const { return recentKeys_; }
    bool countryMode() const { return countryMode_; }
    ServerListBuilder& builder() { return builder_; }

    // The list's view stands: the first scroll to the current row may come.
    Q_INVOKABLE void viewReady();
    Q_INVOKABLE void tapRow(int row);
    Q_INVOKABLE void tapDetails(int row);
    Q_INVOKABLE void openPaywall();
    // The check button: ignored while a latency pass runs.
    Q_INVOKABLE void checkAll();
    Q_INVOKABLE void pullRefresh();
    // The side panel's reveal: clears the search, then asks the list to scroll to the current row.
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void enterMetered();
    Q_INVOKABLE void meteredPicked();
    Q_INVOKABLE void openTopUp();
    Q_INVOKABLE void openMeteredInfo();

    QCoro::Task<> tapRowTask(int row);
    QCoro::Task<> pullRefreshTask();

signals:
    void queryChanged();
    void factsChanged();
    void refreshingChanged();
    void meteredChanged();
    // Scroll `row` into view at 0.35 of the list's height; `reveal` asks for the animated scroll.
    void scrollRequested(int row, bool reveal);

private:
    bool isShown() const override { return true; }
    void showCountryListSettings(const QStringList& recentCountries, bool balanceByCountry) override;
    void onViewState(const HomeViewState& state);
    void rebuild();
    void maybeFirstScroll();
    void fail(std::exception_ptr error);
    Preferences& prefs() const;

    CountryListController& controller_;
    VnCountryListVariant variant_;
    Links links_;
    ServerListBuilder builder_;
    KeyedRowsModel rows_{countryListRoles()};
    QList<CountryListRow> rowList_;
    CountryListFacts facts_;
    HomeViewState view_;
    QString query_;
    QStringList recentKeys_;
    bool countryMode_ = false;
    bool firstScrollDone_ = false;
    bool viewReady_ = false;
    bool refreshing_ = false;
    QList<CountryItem> items_;
    QVariantMap metered_;
    Subscription viewSub_;
    std::shared_ptr<void> factsWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vornak
