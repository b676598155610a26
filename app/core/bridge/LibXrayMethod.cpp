#include "core/bridge/LibXrayMethod.h"

namespace vornak {

const QStringList& libXrayMethodWireNames() {
    static const QStringList names{
        QStringLiteral("getFreePorts"),
        QStringLiteral("convertShareLinksToXrayJson"),
        QStringLiteral("convertXrayJsonToShareLinks"),
        QStringLiteral("generateAgeKeyPair"),
        QStringLiteral("countGeoData"),
        QStringLiteral("pingBatch"),
        QStringLiteral("testXray"),
        QStringLiteral("runXray"),
        QStringLiteral("stopXray"),
        QStringLiteral("xrayVersion"),
        QStringLiteral("getXrayState"),
    };
    return names;
}

QString wireName(LibXrayMethod method) { return libXrayMethodWireNames().at(static_cast<int>(method)); }

Expected<std::optional<LibXrayMethod>, LibXrayError> libXrayMethodFromWireName(const std::optional<QString>& name) {
    if (!name) return std::optional<LibXrayMethod>{};
    const auto& names = libXrayMethodWireNames();
    const auto index = names.indexOf(*name);
    if (index >= 0) return std::optional<LibXrayMethod>{static_cast<LibXrayMethod>(index)};
    return unexpected(LibXrayError{LibXrayErrorKind::argument,
                                   QLatin1Char('`') + *name + QStringLiteral("` is not one of the supported values: ") +
                                       names.join(QStringLiteral(", "))});
}

}  // namespace vornak
