#include "ui/shell/ToastHost.h"

#include "ui/shell/ToastRules.h"
#include "ui/shell/theme/Theme.h"

namespace vornak {

ToastHost::ToastHost(QQuickItem* parent) : QQuickItem(parent) {}

ToastHost* ToastHost::of(QQuickItem* context) {
    for (QQuickItem* item = context; item; item = item->parentItem())
        if (auto* host = qobject_cast<ToastHost*>(item)) return host;
    return nullptr;
}

void ToastHost::show(ToastRequest request) {
    hideTimer_.stop();
    current_ = std::move(request);
    const ToastWidth w = toastWidthFor(width());
    const Theme& theme = Theme::instance();
    const qreal estimate =
        estimateToastHeight(current_.message, current_.actionLabel, w.maxWidth, theme.kit(QStringLiteral("muted"), 500),
                            theme.kitLineHeight(QStringLiteral("muted")), theme.body(15, 600),
                            static_cast<Qt::LayoutDirection>(theme.layoutDirection()));
    const ToastPlacement place = toastPlacement(w.narrow, current_.anchor, estimate, height());
    minWidth_ = w.minWidth;
    maxWidth_ = w.maxWidth;
    alignTop_ = place.top;
    alignRight_ = place.right;
    offsetX_ = place.dx;
    offsetY_ = place.dy;
    ++serial_;
    emit toastChanged();
    setShowing(true);
    hideTimer_.start(toastDurationMs(hasAction()), [this]() { hide(); });
}

void ToastHost::show(const QString& message, const QJSValue& anchor, const QJSValue& actionLabel,
                     const QJSValue& onAction) {
    ToastRequest request;
    request.message = message;
    if (anchor.isNumber()) request.anchor = anchor.toNumber();
    if (actionLabel.isString()) request.actionLabel = actionLabel.toString();
    if (onAction.isCallable()) request.onAction = [fn = onAction]() mutable { fn.call(); };
    show(std::move(request));
}

void ToastHost::hide() {
    hideTimer_.stop();
    setShowing(false);
}

void ToastHost::triggerAction() {
    if (!showing_) return;
    // The toast is gone before the action runs (the action may raise the next one).
    auto action = std::move(current_.onAction);
    current_.onAction = nullptr;
    hide();
    if (action) action();
}

void ToastHost::showSnackbar(const QString& text, int ms) {
    snackbarText_ = text;
    snackbarShowing_ = true;
    emit snackbarChanged();
    snackbarTimer_.start(ms, [this]() { hideSnackbar(); });
}

void ToastHost::hideSnackbar() {
    snackbarTimer_.stop();
    if (!snackbarShowing_) return;
    snackbarShowing_ = false;
    emit snackbarChanged();
}

void ToastHost::setShowing(bool on) {
    if (on == showing_) return;
    showing_ = on;
    emit showingChanged();
}

bool showToast(QQuickItem* context, const QString& message, std::optional<qreal> anchor,
               std::optional<QString> actionLabel, std::function<void()> onAction) {
    ToastHost* host = ToastHost::of(context);
    if (!host) {
        qWarning("showToast: no toast host above the caller");
        return false;
    }
    host->show(ToastRequest{message, anchor, std::move(actionLabel), std::move(onAction)});
    return true;
}

bool showSnackbar(QQuickItem* context, const QString& text, int ms) {
    ToastHost* host = ToastHost::of(context);
    if (host) host->showSnackbar(text, ms);
    return host != nullptr;
}

}  // namespace vornak
