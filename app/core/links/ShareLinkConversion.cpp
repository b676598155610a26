#include "core/links/ShareLinkConversion.h"

#include "core/bridge/LibXrayPayloads.h"
#include "core/bridge/LibXrayResponse.h"

namespace vornak {

QCoro::Task<Expected<std::vector<Json>>> convertShareLinks(LibXrayBridge& bridge, QString links) {
    const auto request =
        LibXrayRequest::make(LibXrayMethod::convertShareLinksToXrayJson, ShareLinksRequest{links}.toJson());
    auto answer = co_await bridge.invoke(request);
    if (!answer) co_return failure(answer.error().describe());
    const auto response = LibXrayResponse::parse(*answer);
    if (!response.success || !response.data) co_return failure(response.error);
    std::vector<Json> outbounds;
    auto list = response.data->find("outbounds");
    if (list != response.data->end() && list->is_array()) {
        for (const auto& item : *list)
            if (item.is_object()) outbounds.push_back(item);
    }
    co_return outbounds;
}

QCoro::Task<Expected<std::vector<Json>>> convertShareLinks(QString links) {
    return convertShareLinks(libXrayBridge(), std::move(links));
}

}  // namespace vornak
