#include "core/bridge/LibXrayCalls.h"

#include "core/bridge/BridgeLog.h"
#include "core/bridge/LibXrayResponse.h"

namespace vornak {

QCoro::Task<std::optional<PingBatchResult>> sendPingBatch(LibXrayBridge& bridge, PingBatchRequest request) {
    const QString method = wireName(LibXrayMethod::pingBatch);
    auto answer = co_await bridge.invoke(LibXrayRequest::make(LibXrayMethod::pingBatch, request.toJson()));
    if (!answer) {
        logLibXrayCallFailure(method, answer.error());
        co_return std::nullopt;
    }
    const auto response = LibXrayResponse::parse(*answer);
    if (!response.success || !response.data) co_return std::nullopt;
    auto result = PingBatchResult::fromJson(*response.data);
    if (!result) {
        logLibXrayCallFailure(method, result.error());
        co_return std::nullopt;
    }
    co_return std::move(*result);
}

QCoro::Task<FreePortsAnswer> requestFreePorts(LibXrayBridge& bridge, int count) {
    const QString method = wireName(LibXrayMethod::getFreePorts);
    FreePortsAnswer out;
    auto answer =
        co_await bridge.invoke(LibXrayRequest::make(LibXrayMethod::getFreePorts, FreePortsRequest{count}.toJson()));
    if (!answer) {
        out.error = answer.error().describe();
        logLibXrayCallFailure(method, answer.error());
        co_return out;
    }
    const auto response = LibXrayResponse::parse(*answer);
    if (response.success && response.data && response.data->contains("ports")) {
        auto result = FreePortsResult::fromJson(*response.data);
        if (!result) {
            out.error = result.error().describe();
            logLibXrayCallFailure(method, result.error());
            co_return out;
        }
        out.ports = result->ports;
        co_return out;
    }
    out.error = response.error;
    co_return out;
}

QCoro::Task<QString> readXrayVersion(LibXrayBridge& bridge) {
    auto answer = co_await bridge.invoke(LibXrayRequest::make(LibXrayMethod::xrayVersion));
    if (!answer) {
        logLibXrayCallFailure(wireName(LibXrayMethod::xrayVersion), answer.error());
        co_return QString();
    }
    const auto response = LibXrayResponse::parse(*answer);
    if (!response.success || !response.data) co_return QString();
    auto version = response.data->find("version");
    if (version == response.data->end() || !version->is_string()) co_return QString();
    co_return qstr(*version);
}

}  // namespace vornak
