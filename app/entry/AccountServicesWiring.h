#pragma once
// Joins the account services to what lies above them: the sign-out clean-up gets start at login,
// the IP-check client and the shipped rule files; the top-up orders get the browser, the app's
// foreground, the top-up sheet and the mobile network mode; both follow the sign-outs.
//
// The app's foreground (appInForeground / onAppForeground) is the app lifecycle's resumed state.
#include "connect/TopUpController.h"

#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

// The interface's part of the top-up orders, given by the root application object's installer.
struct TopUpUiParts {
    std::function<bool(const QString& address)> openExternal;
    std::function<bool()> topUpAvailable;
    std::function<int()> openTopUpSheets;
    std::function<QCoro::Task<>(TopUpSheetRequest request)> showSheet;
};
void setTopUpUiParts(TopUpUiParts parts);

// Once per process, before the first session load.
void installAccountServices();

// The seams (see above).
QCoro::Task<> refreshIpCheckUserAgent();
bool appInForeground();
Subscription onAppForeground(std::function<void()> listener);
void requestMeteredModeAfterTopUp();

}  // namespace vornak
