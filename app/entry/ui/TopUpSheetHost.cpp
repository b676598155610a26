#include "entry/ui/TopUpSheetHost.h"

#include "ui/screens/plan/PlanServices.h"
#include "entry/AccountServicesWiring.h"
#include "log/AppLog.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/OpenPageCounters.h"
#include "ui/shell/UrlLauncher.h"

namespace vornak {
namespace {

TopUpSheetContent& sheetContent() {
    static TopUpSheetContent content;
    return content;
}

QCoro::Task<> showTopUpSheet(QPointer<Navigator> root, TopUpSheetRequest request) {
    if (!root || !root->host() || !sheetContent()) co_return;
    const OpenPageGuard open(OpenPageKind::trafficTopUp);
    auto showing = showAppSheet(root->host(), sheetContent()(std::move(request)), true);
    (void)co_await showing;
}

}  // namespace

void setTopUpSheetContent(TopUpSheetContent content) { sheetContent() = std::move(content); }
const TopUpSheetContent& topUpSheetContent() { return sheetContent(); }

bool meteredTopUpOffered() { return meteredTopUpOfferedNow(); }

void installTopUpSheetHost(QPointer<Navigator> root) {
    TopUpUiParts parts;
    parts.openExternal = [](const QString& address) { return UrlLauncher::instance().openExternal(address); };
    parts.topUpAvailable = [] { return meteredTopUpOffered(); };
    parts.openTopUpSheets = [] { return openPageCount(OpenPageKind::trafficTopUp); };
    parts.showSheet = [root](TopUpSheetRequest request) { return showTopUpSheet(root, std::move(request)); };
    setTopUpUiParts(std::move(parts));
}

}  // namespace vornak
