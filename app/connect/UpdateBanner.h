#pragma once
// The home screen's update card's two actions: install the offered update (one at a time, its
// result told in a snack bar, a store release opened in the browser) and open the release archive.
// Addresses are handed to the system's opener only as https with a host.
#include "backend/AppUpdateInfo.h"
#include "connect/UpdateService.h"

#include <QString>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

// The system's opener of web addresses for the update's links: the composition root installs
// UrlLauncher's; until then nothing opens.
void installUpdateOpener(std::function<bool(const QUrl& url)> open);
bool openUpdateAddress(const QUrl& url);

class UpdateBanner {
public:
    struct Parts {
        UpdateService* service = nullptr;  // the process-wide one when unset
        // Opens a web address; true when opened. The installed opener when unset.
        std::function<bool(const QUrl& url)> open;
        std::function<void(const QString& text)> snack;
        // Whether the card is still shown (a result that arrives later is dropped otherwise).
        std::function<bool()> shown = [] { return true; };
        std::function<void(qint64 received, qint64 total)> progress;
    };
    explicit UpdateBanner(Parts parts);

    // Ignored while an install of this card runs.
    QCoro::Task<> install(AppUpdateInfo info);
    void openArchiveLink(const AppUpdateInfo& info);
    bool busy() const { return busy_; }

    // The snack-bar text of an install result; empty for started.
    static QString resultText(AppUpdateInstallResult result);

private:
    bool openAddress(const QUrl& url, const QString& what);
    Parts parts_;
    bool busy_ = false;
};

}  // namespace vornak
