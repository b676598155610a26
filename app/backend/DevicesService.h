#pragma once
// The devices bound to the account: the list, renaming and removal. Thin calls on the backend
// client that turn answers into plain values and never throw.
#include "backend/ApiClient.h"
#include "common/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct DeviceEntry {
    qint64 id = 0;
    QString name;
    QString platform;
    QString os;
    std::optional<QDateTime> lastSeenAt;
    bool current = false;  // this device
    bool active = true;
    static DeviceEntry fromJson(const Json& value);
    bool operator==(const DeviceEntry&) const = default;
};

struct DevicesInfo {
    QList<DeviceEntry> devices;
    qint64 limit = 0;
    qint64 used = 0;  // the answer's figure, else the number of devices read
    static DevicesInfo fromJson(const Json& value);
    bool operator==(const DevicesInfo&) const = default;
};

// The answer is an object whose "ok" is not the literal false.
bool isOkAnswer(const std::optional<Json>& answer);

class DevicesService {
public:
    static DevicesService& instance();
    // The process's backend client unless one is given.
    explicit DevicesService(ApiClient* api = nullptr) : api_(api) {}

    // None when the call failed or the answer is not an object.
    QCoro::Task<std::optional<DevicesInfo>> fetchDevices();
    // False without a request when the trimmed name is empty.
    QCoro::Task<bool> renameDevice(qint64 id, QString name);
    QCoro::Task<bool> deleteDevice(qint64 id);

private:
    ApiClient& api() const { return api_ ? *api_ : ApiClient::instance(); }
    ApiClient* api_;
};

}  // namespace vornak
