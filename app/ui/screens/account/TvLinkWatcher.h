#pragma once
// The invisible last layer of the app frame that opens the TV approval page: on its first frame,
// on every new link and on every change of the location it checks (once per event-loop turn)
// whether a waiting code can open now, whether the sign-in page should show its hint, or wait.
#include "common/LibraryExport.h"
#include "common/Observable.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class Router;

class VORNAK_SCREENS_EXPORT TvLinkWatcher : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TvLinkWatcher(QQuickItem* parent = nullptr);
    ~TvLinkWatcher() override;

    // The router to watch; by default the app's router when the watcher is made.
    void setRouter(Router* router);
    // Queues one check unless one is queued already.
    void scheduleCheck();
    bool checkScheduled() const { return scheduled_; }
    // The sign-in state; by default the account services'.
    std::function<bool()> signedIn;

protected:
    void componentComplete() override;

private:
    void check();

    Router* router_ = nullptr;
    Subscription routerWatch_;
    Subscription linkWatch_;
    bool scheduled_ = false;
};

}  // namespace vornak
