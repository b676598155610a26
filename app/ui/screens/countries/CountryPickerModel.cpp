/*
 * Keeps one country list in step with its inputs and turns taps into controller calls. The facts,
 * the builder's snapshot, the view state and the search text each lead to rebuild() when they
 * change, and it derives items, sections and rows from scratch. Taps come back as row indexes and
 * are looked up in rowList_, the typed twin of the maps handed to rows_. Actions run as detached
 * coroutines that can outlast the model, so after a wait they check a weak copy of alive_ before
 * touching members.
 */
#include "ui/screens/countries/CountryPickerModel.h"

#include "common/Async.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "servers/EntryLabels.h"
#include "storage/Preferences.h"

namespace vornak {

CountryPickerModel::CountryPickerModel(CountryListController& controller, VnCountryListVariant variant,
                                       ServerListBuilder::Sources sources, Links links, QObject* parent)
    : QObject(parent),
      controller_(controller),
      variant_(variant),
      links_(std::move(links)),
      builder_(std::move(sources)),
      view_(controller.viewState()) {
    // Read before the first rebuild(), which needs the plan and the network facts to decide on the
    // automatic item and the marks.
    if (links_.facts) facts_ = links_.facts();
    if (links_.watchFacts) {
        std::weak_ptr<bool> alive = alive_;
        factsWatch_ = links_.watchFacts([this, alive] {
            if (alive.expired() || !links_.facts) return;
            facts_ = links_.facts();
            emit factsChanged();
            rebuild();
        });
    }
    loadCountryListSettings(*this, &prefs());
    viewSub_ = controller_.subscribeViewState([this](const HomeViewState& state) { onViewState(state); });
    connect(&builder_, &ServerListBuilder::snapshotChanged, this, &CountryPickerModel::rebuild);
    rebuild();
}

CountryPickerModel::~CountryPickerModel() {
    *alive_ = false;
    viewSub_.reset();
    builder_.close();
}

Preferences& CountryPickerModel::prefs() const { return links_.prefs ? *links_.prefs : Preferences::instance(); }

QString CountryPickerModel::title() const {
    switch (variant_) {
        case VnCountryListVariant::tab:
            return currentStrings()->countriesTitle();
        case VnCountryListVariant::panel:
            return currentStrings()->countryLabel();
        case VnCountryListVariant::sheet:
            break;
    }
    return {};
}

// An unchanged text returns early, so a binding that writes the same value back costs no rebuild.
// Handlers of queryChanged still see the old rows, because the rebuild follows the signal.
void CountryPickerModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    rebuild();
}

QVariantMap CountryPickerModel::metered() const { return metered_; }

// Only stores the values: whoever loads the settings must call rebuild() afterwards, as the
// constructor and onViewState() do.
void CountryPickerModel::showCountryListSettings(const QStringList& recentCountries, bool balanceByCountry) {
    recentKeys_ = recentCountries;
    countryMode_ = balanceByCountry;
}

void CountryPickerModel::onViewState(const HomeViewState& state) {
    // The comparison has to come before view_ is overwritten, otherwise it would find no
    // difference and the settings would not be read again.
    const bool choiceMoved = state.selectedEntryId != view_.selectedEntryId || state.autoPick != view_.autoPick ||
                             state.exactEntry != view_.exactEntry;
    view_ = state;
    if (choiceMoved) loadCountryListSettings(*this, &prefs());
    rebuild();
}

// Recomputes everything shown. The query goes into the sections only, so items_ keeps the whole
// list while a search hides rows. rowList_ and the maps are made in the same pass and order, which
// lets a row index from the view address rowList_.
void CountryPickerModel::rebuild() {
    const auto strings = currentStrings();
    const ServerListSnapshot& snap = builder_.snapshot();
    CountryListInput in;
    in.entries = snap.entries;
    in.lockedServers = snap.lockedServers;
    in.includeAuto = !facts_.planFree;
    in.selectedId = view_.selectedEntryId;
    in.autoRule = autoRuleOf(view_.autoPick, view_.meteredMode, view_.meteredByAuto);
    in.throttledTags = snap.throttledTags;
    in.routeHealth = snap.routeHealth;
    in.networkMode = facts_.networkMode;
    in.networkKind = facts_.networkKind;
    items_ = countryListItems(in, *strings);
    const QList<CountrySection> sections = countryListSections(items_, facts_.planFree, query_, recentKeys_, *strings);
    rowList_ = countryListRows(sections, static_cast<bool>(links_.onDetails), *strings);
    QList<QVariantMap> maps;
    maps.reserve(rowList_.size());
    for (const CountryListRow& row : rowList_) maps << countryListRowMap(row);
    rows_.setRows(std::move(maps));

    // Taken from the snapshot's entries and not from the filtered rows, so typing a search does
    // not change what the mobile network block is told.
    const bool anyLimit =
        std::any_of(snap.entries.cbegin(), snap.entries.cend(), [](const CoreConfigRow& e) { return isLimitEntry(e); });
    const QVariantMap metered{{QStringLiteral("quota"), facts_.quota},
                              {QStringLiteral("showMeteredTab"), facts_.showMeteredTab},
                              {QStringLiteral("anyLimitEntry"), anyLimit},
                              {QStringLiteral("modeOn"), view_.meteredMode}};
    if (metered != metered_) {
        metered_ = metered;
        emit meteredChanged();
    }

    maybeFirstScroll();
}

void CountryPickerModel::viewReady() {
    viewReady_ = true;
    maybeFirstScroll();
}

// Once per list, as soon as its view stands and there is something to show: the current row comes
// into view. The request waits for the event loop, so the view has laid out the rows by then.
void CountryPickerModel::maybeFirstScroll() {
    // The flag is set when the request is queued, not when it runs, so several rebuilds in one
    // turn of the event loop queue a single scroll. viewReady() and the first filled rebuild may
    // come in either order.
    if (firstScrollDone_ || !viewReady_ || (items_.isEmpty() && builder_.snapshot().entries.isEmpty())) return;
    firstScrollDone_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The target is looked up when the call runs, so it fits the rows of the latest
            // rebuild. With `this` as context, Qt drops the queued call if the model is destroyed
            // first.
            if (const int target = scrollTargetRow(rowList_); target >= 0) emit scrollRequested(target, false);
        },
        Qt::QueuedConnection);
}

// A reportError link replaces the log entry. Without one the exception is rethrown here just to
// reach its text.
void CountryPickerModel::fail(std::exception_ptr error) {
    if (links_.reportError) {
        links_.reportError(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        appLog(QStringLiteral("список стран: действие не удалось (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
    } catch (...) {
        appLog(QStringLiteral("список стран: действие не удалось"));
    }
}

void CountryPickerModel::tapRow(int row) { detach(tapRowTask(row)); }

// A locked row leads to the paywall and a row without a best entry does nothing. Otherwise the
// pick is awaited, and onPicked runs only if nothing was thrown.
QCoro::Task<> CountryPickerModel::tapRowTask(int index) {
    if (index < 0 || index >= rowList_.size() || !rowList_[index].item) co_return;
    // A copy, because a rebuild during the wait replaces rowList_ and would leave a reference
    // dangling.
    const CountryItem item = *rowList_[index].item;
    if (item.lockedOnly()) {
        openPaywall();
        co_return;
    }
    if (!item.bestEntry) co_return;
    // The controller and the preferences are taken as locals before the wait, so the code after it
    // can save the recent country without reading members of a model that may be gone.
    std::weak_ptr<bool> alive = alive_;
    CountryListController& controller = controller_;
    Preferences& store = prefs();
    try {
        if (item.isAuto) {
            // Tapping the automatic row while it is current skips the controller but still reaches
            // onPicked, so a sheet can close.
            if (!item.current) {
                auto choosing = controller.chooseAutomatic(*item.bestEntry);
                co_await choosing;
            }
        } else if (!item.current || view_.autoPick || !countryMode_) {
            // Reached for another country, or for the current one when automatic choice is on or
            // country mode is off. With the country current, autoPick false and countryMode_ true,
            // nothing is picked or saved.
            auto picking = controller.pickEntry(*item.bestEntry, true, false);
            co_await picking;
            saveRecentCountry(store, item.key);
        }
    } catch (...) {
        if (!alive.expired()) fail(std::current_exception());
        co_return;
    }
    if (!alive.expired() && links_.onPicked) links_.onPicked();
}

void CountryPickerModel::tapDetails(int index) {
    if (index < 0 || index >= rowList_.size() || !links_.onDetails) return;
    const CountryListRow& row = rowList_[index];
    if (row.item && row.details) links_.onDetails(row.item->key);
}

void CountryPickerModel::openPaywall() {
    if (links_.openPaywall) links_.openPaywall();
}

void CountryPickerModel::checkAll() {
    if (facts_.pinging) return;
    std::weak_ptr<bool> alive = alive_;
    // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
    // end of this statement, while parameters are copied into the coroutine's frame and survive
    // the wait.
    detach([](CountryListController& controller, std::weak_ptr<bool> alive,
              CountryPickerModel* self) -> QCoro::Task<> {
        try {
            auto checking = controller.checkAllCountries();
            co_await checking;
        } catch (...) {
            if (!alive.expired()) self->fail(std::current_exception());
        }
    }(controller_, alive, this));
}

void CountryPickerModel::pullRefresh() { detach(pullRefreshTask()); }

// Only one refresh runs at a time. The exception is kept aside so that success and failure share
// the same ending: the builder refreshes, the flag clears, and only then is the failure reported.
QCoro::Task<> CountryPickerModel::pullRefreshTask() {
    if (refreshing_) co_return;
    refreshing_ = true;
    emit refreshingChanged();
    std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        auto refreshing = controller_.refresh();
        co_await refreshing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    builder_.refresh();
    refreshing_ = false;
    emit refreshingChanged();
    if (failure) fail(failure);
}

// setQuery() rebuilds synchronously, so the target is searched in the unfiltered rows. The signal
// goes out even when the target is -1, unlike the first scroll.
void CountryPickerModel::reveal() {
    if (!query_.isEmpty()) setQuery(QString());
    emit scrollRequested(scrollTargetRow(rowList_), true);
}

void CountryPickerModel::enterMetered() {
    std::weak_ptr<bool> alive = alive_;
    detach([](CountryListController& controller, std::weak_ptr<bool> alive,
              CountryPickerModel* self) -> QCoro::Task<> {
        try {
            auto entering = controller.enterMeteredMode(MeteredEnableSource::row);
            (void)co_await entering;
        } catch (...) {
            if (!alive.expired()) self->fail(std::current_exception());
        }
    }(controller_, alive, this));
}

void CountryPickerModel::meteredPicked() {
    if (links_.onPicked) links_.onPicked();
}

void CountryPickerModel::openTopUp() {
    if (links_.openTopUp) links_.openTopUp();
}

void CountryPickerModel::openMeteredInfo() {
    if (links_.openMeteredInfo) links_.openMeteredInfo();
}

}  // namespace vornak
