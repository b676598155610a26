#include "backend/DevicesService.h"

#include "backend/SessionData.h"

namespace vornak {

using namespace sessionjson;

DeviceEntry DeviceEntry::fromJson(const Json& value) {
    DeviceEntry d;
    d.id = looseInt(value, "id").value_or(0);
    d.name = text(value, "name");
    d.platform = text(value, "platform");
    d.os = text(value, "os");
    d.lastSeenAt = date(value, "last_seen_at");
    d.current = trueOnly(value, "current");
    d.active = falseOnly(value, "active");
    return d;
}

DevicesInfo DevicesInfo::fromJson(const Json& value) {
    DevicesInfo info;
    const auto list = value.find("devices");
    if (list != value.end() && list->is_array())
        for (const Json& item : *list)
            if (item.is_object()) info.devices << DeviceEntry::fromJson(item);
    info.limit = looseInt(value, "limit").value_or(0);
    info.used = looseInt(value, "used").value_or(info.devices.size());
    return info;
}

bool isOkAnswer(const std::optional<Json>& answer) { return answer && answer->is_object() && falseOnly(*answer, "ok"); }

DevicesService& DevicesService::instance() {
    static DevicesService service;
    return service;
}

QCoro::Task<std::optional<DevicesInfo>> DevicesService::fetchDevices() {
    try {
        auto getting = api().get(QStringLiteral("/me/devices"));
        const std::optional<Json> body = co_await getting;
        if (body && body->is_object()) co_return DevicesInfo::fromJson(*body);
    } catch (...) {
    }
    co_return std::nullopt;
}

// A refusal may come as an error object without "ok" (a 404 {"error": "not_found"}), so success
// needs a 2xx status as well as an answer that does not say "ok": false.
QCoro::Task<bool> DevicesService::renameDevice(qint64 id, QString name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) co_return false;
    auto posting =
        api().post(QStringLiteral("/me/devices/%1/rename").arg(id), Json{{"name", trimmed.toStdString()}});
    const ApiResult r = co_await posting;
    co_return r.status >= 200 && r.status <= 299 && isOkAnswer(r.data);
}

QCoro::Task<bool> DevicesService::deleteDevice(qint64 id) {
    auto deleting = api().delWithStatus(QStringLiteral("/me/devices/%1").arg(id));
    const ApiResult r = co_await deleting;
    co_return r.status >= 200 && r.status <= 299 && isOkAnswer(r.data);
}

}  // namespace vornak
