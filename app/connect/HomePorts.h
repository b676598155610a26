#pragma once
// What the home controller reaches outside itself, each behind a narrow interface so the same
// controller runs on the real services and on scripted ones: the VPN service's commands, the
// screen that shows its texts, the stored entries and the session holder.
#include "backend/SessionData.h"
#include "backend/TrialOffer.h"
#include "bridge/VpnCommandResult.h"
#include "common/Expected.h"
#include "common/Observable.h"
#include "connect/LimitOffer.h"
#include "storage/DbRecords.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeVpnControl {
public:
    virtual ~HomeVpnControl() = default;
    virtual QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool automation, QString reason) = 0;
    virtual QCoro::Task<VpnCommandResult> requestStop(QString reason) = 0;
    virtual QCoro::Task<VpnCommandResult> restart(QString reason) = 0;
    virtual QCoro::Task<> refreshStatus() = 0;
    // Automatic starts are blocked since the tunnel was stopped from outside.
    virtual bool automationBlocked() const = 0;
    virtual int busyCount() const = 0;
    virtual int operationId() const = 0;
    // The count of a person's commands (knob, tray); an automatic start decided before it moved
    // gives way. Scripted services that do not count answer 0 throughout.
    virtual int personCommands() const { return 0; }
    virtual void notePersonCommand() {}
};

// The home screen's side: everything the controller shows or opens goes through it, and only while
// the screen is mounted.
class HomeUiHost {
public:
    virtual ~HomeUiHost() = default;
    virtual bool mounted() const = 0;
    virtual void showToast(const QString& text, std::optional<double> lift) = 0;
    // True only when the person confirmed.
    virtual QCoro::Task<bool> confirm(QString title, QString body, QString action) = 0;
    virtual void openAlwaysOnSheet() = 0;
    virtual void openAppSettings() = 0;

    // --- The sheets at the end of a failed search; until they land the offer answers notNow and
    // the "Что это?" sheet shows nothing (none) ---
    virtual QCoro::Task<LimitOfferAnswer> askLimitOffer() { co_return LimitOfferAnswer::notNow; }
    // True when the sheet itself switched the mobile network mode on.
    virtual QCoro::Task<std::optional<bool>> showMeteredInfoSheet(bool fromOffer) {
        (void)fromOffer;
        co_return std::nullopt;
    }
    virtual void openNetCheck() {}
    virtual void openTopUpSheet(bool enableAfterPurchase) { (void)enableAfterPurchase; }
    // Closes every open sheet and shows the home tab (after a person switched the mobile network
    // mode on somewhere else).
    virtual void goHome() {}

    // --- The access banner's button ---
    // Opens a page by route and completes when the person has come back from it.
    virtual QCoro::Task<> openPageUntilBack(QString route) {
        (void)route;
        co_return;
    }
    virtual bool openScreenByName(const QString& name) {
        (void)name;
        return false;
    }
    // Hands a web page to the browser opener; false when refused or not opened.
    virtual bool openExternal(const QString& address) {
        (void)address;
        return false;
    }

    // --- The prompts of the home page ---
    // Another page lies above the home page.
    virtual bool homeCovered() const { return false; }
    // A toast with one action button; without a toast that carries actions, the text alone.
    virtual void showActionToast(const QString& text, const QString& actionLabel, std::function<void()> action,
                                 std::optional<double> lift) {
        (void)actionLabel;
        (void)action;
        showToast(text, lift);
    }
    // The offer after the first session; completes when the sheet is closed (and the paywall it
    // may open with it).
    virtual QCoro::Task<> showTrialOfferSheet(TrialOffer offer) {
        (void)offer;
        co_return;
    }
};

class HomeEntryStore {
public:
    virtual ~HomeEntryStore() = default;
    virtual QCoro::Task<Expected<std::optional<CoreConfigRow>>> row(qint64 id) = 0;
    // The rows of the session subscription in ascending id order; empty without one.
    virtual QCoro::Task<Expected<QList<CoreConfigRow>>> sessionRows() = 0;
    // The session subscription's id (0 without one), the other stored subscriptions and their rows.
    virtual qint64 sessionSubscriptionId() const { return 0; }
    virtual QCoro::Task<Expected<QList<qint64>>> otherSubscriptionIds() { co_return QList<qint64>{}; }
    virtual QCoro::Task<Expected<QList<CoreConfigRow>>> subscriptionRows(qint64 subId) {
        (void)subId;
        co_return QList<CoreConfigRow>{};
    }
};

class HomeSession {
public:
    virtual ~HomeSession() = default;
    virtual QCoro::Task<> sync(bool force) = 0;
    // Read and cleared in one step: the last sync signed the account out.
    virtual bool takeSignedOut() = 0;
    virtual AccessInfo access() const = 0;
    virtual qint64 refreshIntervalSeconds() const = 0;
    virtual bool showMeteredTabForView() const = 0;
    virtual void restoreShowMeteredTab() = 0;
    // A session of the signed-in account is loaded.
    virtual bool sessionLoaded() const { return true; }
    // The last flag the backend gave this account (kept across runs); none before any answer.
    virtual std::optional<bool> cachedShowMeteredTab() const { return std::nullopt; }
    // Whether the backend lets the account use the mobile network mode: the loaded session's flag,
    // else the cached one when it said yes; no for an account that never got an answer.
    virtual bool showMeteredTab() const {
        return sessionLoaded() ? showMeteredTabForView() : cachedShowMeteredTab().value_or(false);
    }
    // The loaded session of the signed-in account, and the backend client's count of sign-ins.
    virtual std::optional<SessionData> currentSession() const { return std::nullopt; }
    virtual quint64 sessionGeneration() const { return 0; }
    // The support address of the current account's session.
    virtual std::optional<QString> supportAddress() const { return std::nullopt; }
    [[nodiscard]] virtual Subscription subscribeChanges(std::function<void()> listener) = 0;
};

}  // namespace vornak
