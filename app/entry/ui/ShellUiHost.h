#pragma once
// The main shell's side of its home controller: the controller's toasts appear in the window's
// toast layer, and the controller made for a shell starts the long-lived services as the first
// part of its own start.
#include "connect/HomeController.h"
#include "connect/HomePorts.h"
#include "connect/HomeServicePorts.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>

namespace vornak {

class ShellUiHost final : public QObject, public HomeUiHost {
public:
    explicit ShellUiHost(QQuickItem* shell) : shell_(shell) {}

    bool mounted() const override { return !shell_.isNull(); }
    void showToast(const QString& text, std::optional<double> lift) override;
    void showActionToast(const QString& text, const QString& actionLabel, std::function<void()> action,
                         std::optional<double> lift) override;
    // Asked in the window's confirmation dialog; a shell that is gone, or a dialog that cannot
    // open, counts as declined.
    QCoro::Task<bool> confirm(QString title, QString body, QString action) override;
    void openAlwaysOnSheet() override;
    void openAppSettings() override;
    QCoro::Task<> openPageUntilBack(QString route) override;
    bool openScreenByName(const QString& name) override;
    bool openExternal(const QString& address) override;

    // The mobile network mode's two sheets, with the content their screens registered; without a
    // registered content nothing is shown (the offer counts as «Не сейчас»), and one line says so.
    QCoro::Task<LimitOfferAnswer> askLimitOffer() override;
    QCoro::Task<std::optional<bool>> showMeteredInfoSheet(bool fromOffer) override;
    // The trial offer; keeping everything opens the paywall while the shell is still there.
    QCoro::Task<> showTrialOfferSheet(TrialOffer offer) override;
    void openNetCheck() override;
    void openTopUpSheet(bool enableAfterPurchase) override;
    void goHome() override;

    // The controller the sheets act for (the mode's switch-on, the network check); set once made.
    void setController(HomeController* controller) { controller_ = controller; }

private:
    QPointer<QQuickItem> shell_;
    QPointer<HomeController> controller_;
};

// The mobile network mode's explanation on the root navigator over `context`, with the content the
// screens registered: none while one is open (it counts as open while it shows). `answerOnly`: the
// switch-on closes it with true; else it switches the mode on through `controller`. Without a
// controller there is no switch-on; without `offerEnable` the sheet only explains.
QCoro::Task<std::optional<bool>> showMeteredInfoSheetOver(QQuickItem* context, bool answerOnly, bool offerEnable,
                                                           QPointer<HomeController> controller);

using HomePartsMaker = std::function<HomeController::Parts(HomeUiHost& ui)>;

// Registers the shell's controller factory and the controller's service start; `makeParts` builds
// the controller's parts around the shell's host (the real services by default).
void installShellHomeController(HomePartsMaker makeParts = processHomeParts);

}  // namespace vornak
