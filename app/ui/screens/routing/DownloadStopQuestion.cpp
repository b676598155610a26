#include "ui/screens/routing/DownloadStopQuestion.h"

#include "routing/GeoPacks.h"

namespace vornak {

ConfirmQuestion downloadStopQuestion(const UiStrings& strings) {
    return {strings.downloadStopQuestion(), strings.downloadStopQuestionText(), strings.cancelAction(), true};
}

QCoro::Task<bool> confirmStopDownload(RoutingScreenPorts& screen, GeoPacks& packs) {
    bool confirmed = false;
    try {
        auto asking = screen.confirm(downloadStopQuestion(*screen.strings()));
        confirmed = co_await asking;
    } catch (...) {
        confirmed = false;
    }
    if (confirmed) packs.cancelDownload();
    co_return confirmed;
}

}  // namespace vornak
