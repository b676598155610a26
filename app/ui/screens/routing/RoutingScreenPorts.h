#pragma once
// What the routing screen's operations need of the window: its confirmation dialog, its toasts and
// whether the screen is still shown. The QML screen fills these; tests answer them directly.
#include "common/ToastService.h"
#include "i18n/UiStrings.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace vornak {

struct ConfirmQuestion {
    QString title;
    QString text;
    QString confirmLabel;
    // Its yes removes or stops something: the dialog opens on the answer that keeps things.
    bool destructive = false;
    bool operator==(const ConfirmQuestion&) const = default;
};

class ConfirmDialogPort {
public:
    virtual ~ConfirmDialogPort() = default;
    // True only for a confirmed answer; a dismissed dialog, or one that cannot be shown, is no.
    virtual QCoro::Task<bool> confirm(ConfirmQuestion question) = 0;
};

class RoutingScreenPorts : public ConfirmDialogPort {
public:
    // The app-wide toast channel unless the screen shows its own.
    virtual void showToast(const QString& text) { ToastService::instance().show(text); }
    // False once the user left the screen: an answer that arrives later changes nothing.
    virtual bool screenShown() const = 0;
    // The catalogue of the current locale.
    virtual std::shared_ptr<const UiStrings> strings() const { return currentStrings(); }
};

}  // namespace vornak
