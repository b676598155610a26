#pragma once
// What the account pages need of the services: the session, the account's e-mail, the device
// list, the invitation codes, the TV sign-in, the clipboard and the navigation. The process's
// services stand behind every member by default; tests and the screenshot tool put fakes there.
#include "backend/DevicesService.h"
#include "backend/ReferralService.h"
#include "backend/SessionData.h"
#include "backend/TvSignIn.h"
#include "common/Observable.h"
#include "ui/screens/account/AccountPageFlows.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace vornak {

class RoutingShareClipboard;

struct AccountServices {
    // The signed-in account's session; none while none is loaded or it is another account's.
    std::function<std::optional<SessionData>()> session;
    // Calls the listener after every change of the session data.
    std::function<Subscription(std::function<void()>)> watchSession;
    // The account's e-mail, trimmed; "" when none.
    std::function<QString()> email;
    std::function<bool()> isSignedIn;

    std::function<QCoro::Task<std::optional<DevicesInfo>>()> fetchDevices;
    std::function<QCoro::Task<bool>(qint64 id, QString name)> renameDevice;
    std::function<QCoro::Task<bool>(qint64 id)> deleteDevice;
    // A session reload (after an unbind, and the one an applied code started).
    std::function<QCoro::Task<>()> syncSession;

    std::function<QCoro::Task<ReferralOutcome>(QString code)> applyReferral;

    std::function<QCoro::Task<TvCodeInfo>(QString code)> lookupTvCode;
    std::function<QCoro::Task<TvDecision>(QString code, bool approve)> decideTv;

    // A yes-or-no question over the page of `context`; true only for a yes.
    std::function<QCoro::Task<bool>(QQuickItem* context, QString title, QString body, QString confirmLabel)> confirm;
    // The device rename sheet over the page of `context`: the entered name, none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QQuickItem* context, QString currentName)> askDeviceName;
    // The deletion flow's services (its confirmation, page toast and navigation are the page's).
    std::function<AccountPageEnv()> deletionEnv;

    // None: the system clipboard.
    RoutingShareClipboard* clipboard = nullptr;
    // A short text without a page (the app-wide toast).
    std::function<void(const QString&)> appToast;

    static AccountServices& instance();
    // The process's services.
    static AccountServices process();
};

// Copies `text` and says what was copied: the code, or a link.
void copyWithToast(const QString& text, bool isCode);

}  // namespace vornak
