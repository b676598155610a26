#pragma once
// The screenshot tool's stand-ins for the home notices' services, from the fixture's "notices":
// {"account": {"session": {...} or absent, "lastStatus", "lastDeviceLimit", "lastDevicesUsed",
// "signedIn"}, "updateProgress": 0..1, "attempt": {"attempt", "total"}}. An install never ends:
// it reports the fixture's progress and stays downloading, as the picture wants it.
#include "ui/screens/home/NoticePorts.h"

#include <QJsonObject>

namespace vornak {

class NoticesFixture final : public UpdateCardPort, public AccountNotePort {
public:
    explicit NoticesFixture(const QJsonObject& fixture);
    ~NoticesFixture() override;

    std::optional<AppUpdateInfo> offeredUpdate() const override;
    QCoro::Task<AppUpdateInstallResult> installUpdate(AppUpdateInfo info, Progress onProgress) override;
    bool openExternal(const QString&) override { return true; }

    AccountStatusInput status() const override { return account_; }
    QCoro::Task<> refresh() override { co_return; }
    Subscription watch(std::function<void()>) override { return {}; }

private:
    AccountStatusInput account_;
    double progress_ = 0;
};

}  // namespace vornak
