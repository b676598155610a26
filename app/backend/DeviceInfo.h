#pragma once
// What the platform tells about this machine and this application package. Each read gives
// nothing when the platform cannot answer.
#include <QString>
#include <memory>
#include <optional>

namespace vornak {

namespace win32 {
class DeviceFacts;
}

struct PackageInfo {
    QString version;
    QString buildNumber;
};

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    // The identifier Windows keeps for the machine (empty when absent).
    virtual std::optional<QString> machineId() = 0;
    // The Windows product name ("11" in place of "10" from build 22000 on).
    virtual std::optional<QString> productName() = 0;
    // The operating system's version text as the platform reports it.
    virtual std::optional<QString> osVersion() = 0;
    virtual std::optional<PackageInfo> packageInfo() = 0;
};

// The version and build number this program was built with.
PackageInfo builtPackage();
// "version+build"; empty for none.
QString packageVersionText(const std::optional<PackageInfo>& package);

// The device information over Windows' machine facts; `facts` must outlive it.
std::unique_ptr<DeviceInfo> createWindowsDeviceInfo(win32::DeviceFacts& facts);
// The device information of this platform, as deviceInfo() answers it unless a test installed one.
std::unique_ptr<DeviceInfo> createPlatformDeviceInfo();

// The device information of this platform (a stand-in off Windows), unless a test installed one.
DeviceInfo& deviceInfo();
// Installs `info` process-wide; nullptr goes back to the platform's. Not owning.
void setDeviceInfo(DeviceInfo* info);

}  // namespace vornak
