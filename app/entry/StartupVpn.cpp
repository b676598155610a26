#include "entry/StartupVpn.h"

#include "desktop/VpnService.h"

namespace vornak {
namespace {

class ServiceVpn final : public StartupVpn {
public:
    bool isUp() const override { return VpnService::instance().isUp(); }
    bool isUpOrStarting() const override { return VpnService::instance().isUpOrStarting(); }
    QCoro::Task<VpnCommandResult> ensureStarted(QString reason) override {
        return VpnService::instance().ensureStarted(std::move(reason));
    }
    QCoro::Task<VpnCommandResult> requestStop(QString reason) override {
        return VpnService::instance().requestStop(std::move(reason));
    }
    void notePersonCommand() override { VpnService::instance().notePersonCommand(); }
    QCoro::Task<> refreshStatus() override { return VpnService::instance().refreshStatus2(); }
    void shutdown() override { VpnService::instance().shutdown(); }
};

StartupVpn*& registered() {
    static StartupVpn* vpn = nullptr;
    return vpn;
}

}  // namespace

StartupVpn& startupVpn() {
    static ServiceVpn fallback;
    return registered() ? *registered() : fallback;
}

void setStartupVpn(StartupVpn* vpn) { registered() = vpn; }

}  // namespace vornak
