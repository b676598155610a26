#include "backend/DeviceInfo.h"

#include "backend/win32/DeviceFacts.h"

namespace vornak {
namespace {

std::optional<QString> textOf(const win32::RegistryText& read) {
    if (!read.ok) return std::nullopt;
    return QString::fromStdWString(read.value);
}

class WindowsFactsDeviceInfo final : public DeviceInfo {
public:
    explicit WindowsFactsDeviceInfo(win32::DeviceFacts& facts) : facts_(facts) {}

    std::optional<QString> machineId() override { return textOf(facts_.machineId()); }
    std::optional<QString> productName() override { return textOf(facts_.productName()); }
    std::optional<QString> osVersion() override { return textOf(facts_.osVersionText()); }
    std::optional<PackageInfo> packageInfo() override { return builtPackage(); }

private:
    win32::DeviceFacts& facts_;
};

DeviceInfo* g_override = nullptr;

}  // namespace

QString packageVersionText(const std::optional<PackageInfo>& package) {
    if (!package) return {};
    return package->version + QLatin1Char('+') + package->buildNumber;
}

PackageInfo builtPackage() { return PackageInfo{QStringLiteral(VORNAK_VERSION), QStringLiteral(VORNAK_BUILD_NUMBER)}; }

std::unique_ptr<DeviceInfo> createWindowsDeviceInfo(win32::DeviceFacts& facts) {
    return std::make_unique<WindowsFactsDeviceInfo>(facts);
}

DeviceInfo& deviceInfo() {
    static const std::unique_ptr<DeviceInfo> platform = createPlatformDeviceInfo();
    return g_override ? *g_override : *platform;
}

void setDeviceInfo(DeviceInfo* info) { g_override = info; }

}  // namespace vornak
