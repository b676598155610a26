#pragma once
// The methods of the Xray core library; each member's wire name is its own name.
#include "common/Expected.h"
#include "core/bridge/LibXrayError.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vornak {

enum class LibXrayMethod {
    getFreePorts,
    convertShareLinksToXrayJson,
    convertXrayJsonToShareLinks,
    generateAgeKeyPair,
    countGeoData,
    pingBatch,
    testXray,
    runXray,
    stopXray,
    xrayVersion,
    getXrayState,
};

// Every method's wire name, in declaration order.
const QStringList& libXrayMethodWireNames();
QString wireName(LibXrayMethod method);
// None gives none; a known wire name gives its member; any other text is an argument error.
Expected<std::optional<LibXrayMethod>, LibXrayError> libXrayMethodFromWireName(const std::optional<QString>& name);

}  // namespace vornak
