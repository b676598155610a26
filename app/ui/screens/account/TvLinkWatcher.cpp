#include "ui/screens/account/TvLinkWatcher.h"

#include "i18n/UiStrings.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/TvLinkHandler.h"
#include "ui/shell/Router.h"
#include "ui/shell/ToastHost.h"

#include <QPointer>
#include <QQuickWindow>

namespace vornak {

TvLinkWatcher::TvLinkWatcher(QQuickItem* parent) : QQuickItem(parent) {
    linkWatch_ = TvLinkHandler::instance().onChange([this] { scheduleCheck(); });
}

TvLinkWatcher::~TvLinkWatcher() = default;

void TvLinkWatcher::componentComplete() {
    QQuickItem::componentComplete();
    if (!router_) setRouter(appRouter());
    // The first check waits for the first frame, so a toast has a window to show in.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    auto arm = [this, firstFrame](QQuickWindow* window) {
        if (!window || *firstFrame) return;
        *firstFrame = connect(window, &QQuickWindow::frameSwapped, this, [this, firstFrame] {
            disconnect(*firstFrame);
            scheduleCheck();
        });
    };
    if (window())
        arm(window());
    else
        connect(this, &QQuickItem::windowChanged, this, arm);
}

void TvLinkWatcher::setRouter(Router* router) {
    router_ = router;
    routerWatch_ = router ? router->onChanged([this] { scheduleCheck(); }) : Subscription();
}

void TvLinkWatcher::scheduleCheck() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TvLinkWatcher>(this)] {
            if (!self) return;
            self->scheduled_ = false;
            self->check();
        },
        Qt::QueuedConnection);
}

void TvLinkWatcher::check() {
    // A router that is no longer the app's may be gone already.
    if (!router_ || router_ != appRouter()) return;
    TvLinkHandler& handler = TvLinkHandler::instance();
    const QString location = router_->location();
    if (!handler.pendingLink() || location.isEmpty()) return;
    const auto isSignedIn = signedIn ? signedIn : AccountServices::instance().isSignedIn;
    switch (tvLinkAction(location, isSignedIn && isSignedIn())) {
    case TvLinkStep::show:
        if (const std::optional<QString> code = handler.takePendingLink())
            router_->push(QStringLiteral("/tv-confirm"), *code);
        return;
    case TvLinkStep::hintSignIn:
        if (handler.takeHint()) showToast(this, currentStrings()->tvSignInFirst());
        return;
    case TvLinkStep::wait: return;
    }
}

}  // namespace vornak
