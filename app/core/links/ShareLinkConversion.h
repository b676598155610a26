#pragma once
// Share links to outbound objects, converted by the core library.
#include "common/Expected.h"
#include "common/Json.h"
#include "core/bridge/LibXrayBridge.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <vector>

namespace vornak {

// The object items of the answer's "outbounds" (copies, in order; any other "outbounds" value
// gives an empty list). Fails with the core's error text when it reports failure or sends no data,
// and with the failure's description when the call itself fails.
QCoro::Task<Expected<std::vector<Json>>> convertShareLinks(LibXrayBridge& bridge, QString links);
QCoro::Task<Expected<std::vector<Json>>> convertShareLinks(QString links);

}  // namespace vornak
