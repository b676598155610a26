#pragma once
// The one place per window where toasts appear, above every page (QML `ToastHost`, the frame's
// outermost layer; ToastLayer.qml draws it). At most one toast is on display: a new one replaces it
// at once and starts its own time; the close control hides it, and the action button hides it
// before the action runs. It also carries the window's snack bar: one plain text, for 6 s unless
// the caller gives its own time.
#include "common/LibraryExport.h"
#include "common/Clock.h"

#include <QJSValue>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vornak {

struct ToastRequest {
    QString message;
    // Height of what covers the bottom of the window (an open sheet, the lower part of a page).
    std::optional<qreal> anchor;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
};

class VORNAK_UI_EXPORT ToastHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A toast is on display (false while none is, and while one leaves).
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    // Grows with every toast shown: the view restarts its entry from the beginning.
    Q_PROPERTY(int serial READ serial NOTIFY toastChanged)
    Q_PROPERTY(QString message READ message NOTIFY toastChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY toastChanged)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY toastChanged)
    Q_PROPERTY(qreal minWidth READ minWidth NOTIFY toastChanged)
    Q_PROPERTY(qreal maxWidth READ maxWidth NOTIFY toastChanged)
    Q_PROPERTY(bool alignTop READ alignTop NOTIFY toastChanged)
    Q_PROPERTY(bool alignRight READ alignRight NOTIFY toastChanged)
    Q_PROPERTY(qreal offsetX READ offsetX NOTIFY toastChanged)
    Q_PROPERTY(qreal offsetY READ offsetY NOTIFY toastChanged)
    Q_PROPERTY(bool snackbarShowing READ snackbarShowing NOTIFY snackbarChanged)
    Q_PROPERTY(QString snackbarText READ snackbarText NOTIFY snackbarChanged)

public:
    explicit ToastHost(QQuickItem* parent = nullptr);

    // The host above `context` (none: the caller showed a toast outside the frame).
    static ToastHost* of(QQuickItem* context);

    void show(ToastRequest request);
    // QML: `onAction` is a function or undefined; `anchor` a number or undefined.
    Q_INVOKABLE void show(const QString& message, const QJSValue& anchor = QJSValue(),
                          const QJSValue& actionLabel = QJSValue(), const QJSValue& onAction = QJSValue());
    // The close control, and the end of the toast's time.
    Q_INVOKABLE void hide();
    // The action button: hides the toast first, then runs the action.
    Q_INVOKABLE void triggerAction();
    // A snack bar with `text` for `ms` (6 s by default), in place of the one on display.
    Q_INVOKABLE void showSnackbar(const QString& text, int ms = 6000);
    Q_INVOKABLE void hideSnackbar();
    bool snackbarShowing() const { return snackbarShowing_; }
    QString snackbarText() const { return snackbarText_; }

    bool showing() const { return showing_; }
    int serial() const { return serial_; }
    QString message() const { return current_.message; }
    QString actionLabel() const { return current_.actionLabel.value_or(QString()); }
    bool hasAction() const { return current_.actionLabel.has_value(); }
    qreal minWidth() const { return minWidth_; }
    qreal maxWidth() const { return maxWidth_; }
    bool alignTop() const { return alignTop_; }
    bool alignRight() const { return alignRight_; }
    qreal offsetX() const { return offsetX_; }
    qreal offsetY() const { return offsetY_; }

signals:
    void showingChanged();
    void toastChanged();
    void snackbarChanged();

private:
    void setShowing(bool on);

    ToastRequest current_;
    bool showing_ = false;
    int serial_ = 0;
    qreal minWidth_ = 0, maxWidth_ = 0, offsetX_ = 16, offsetY_ = 16;
    bool alignTop_ = false, alignRight_ = false;
    SingleShotTimer hideTimer_;
    bool snackbarShowing_ = false;
    QString snackbarText_;
    SingleShotTimer snackbarTimer_;
};

// Shows a toast in the host above `context`. False when there is none (a mistake of the caller).
bool showToast(QQuickItem* context, const QString& message, std::optional<qreal> anchor = std::nullopt,
               std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {});
// Shows a snack bar in the host above `context`; without one nothing happens (false).
bool showSnackbar(QQuickItem* context, const QString& text, int ms = 6000);

}  // namespace vornak
