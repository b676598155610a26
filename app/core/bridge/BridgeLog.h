#pragma once
// The app-log line of a failed core-library call: "мост: <method> — <description>".
#include "core/bridge/LibXrayError.h"

#include <QString>

namespace vornak {

void logLibXrayCallFailure(const QString& method, const LibXrayError& error);

}  // namespace vornak
