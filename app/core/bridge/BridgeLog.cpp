#include "core/bridge/BridgeLog.h"

#include "log/HostErrors.h"

namespace vornak {

void logLibXrayCallFailure(const QString& method, const LibXrayError& error) {
    logHostCallFailure(method, error.describe());
}

}  // namespace vornak
