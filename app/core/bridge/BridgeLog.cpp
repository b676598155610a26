#include "core/bridge/BridgeLog.h"

#include "common/Text.h"
#include "log/AppLog.h"

namespace vornak {

// TODO(log): route through the shared host-call failure helpers (redaction included) once they
// are in app/log; until then the line is written here in the same form.
void logLibXrayCallFailure(const QString& method, const LibXrayError& error) {
    appLog(QStringLiteral("мост: ") + method + QStringLiteral(" — ") + collapseAndCut(error.describe(), 160));
}

}  // namespace vornak
