#pragma once
// The appearance preset and the small enumerations that screens pass to shared elements.
#include <QString>
#include <optional>

namespace vornak {

enum class Brightness { light, dark };

enum class VnSurface { graphite, porcelain, slate, frost };
enum class VnAccentHue { orange, blue, violet };
enum class VnFace { brand, system };
enum class VnKnobSkin { power, pumpkin };
enum class VnOrbState { disconnected, connecting, verifying, connected, unverified, failed };
enum class VnSecondaryTone { field };
enum class VnChipTone { neutral, ok, warn, pro, selected };
enum class VnProgressTone { accent, success, warning, danger };

// Member names as written ("graphite"), and the qualified text form ("VnSurface.graphite").
QString memberName(VnSurface v);
QString memberName(VnAccentHue v);
QString memberName(VnFace v);
QString memberName(VnKnobSkin v);
QString memberName(VnOrbState v);
QString memberName(VnSecondaryTone v);
QString memberName(VnChipTone v);
QString memberName(VnProgressTone v);
QString toString(VnSurface v);
QString toString(VnAccentHue v);
QString toString(VnFace v);
QString toString(VnKnobSkin v);
QString toString(VnOrbState v);
QString toString(VnSecondaryTone v);
QString toString(VnChipTone v);
QString toString(VnProgressTone v);

// Porcelain and frost are the light surfaces.
constexpr bool isLightSurface(VnSurface s) { return s == VnSurface::porcelain || s == VnSurface::frost; }
constexpr Brightness opposite(Brightness b) { return b == Brightness::light ? Brightness::dark : Brightness::light; }

struct VnLook {
    VnSurface darkSurface = VnSurface::graphite;
    VnSurface lightSurface = VnSurface::porcelain;
    VnAccentHue accent = VnAccentHue::orange;
    VnFace face = VnFace::brand;
    bool photo = true;

    bool operator==(const VnLook&) const = default;
    // "VnLook(graphite/porcelain, orange, brand, photo: true)"
    QString toString() const;
};

// The look in force: the override when one is set, else the default look. Nothing in the product
// sets the override; it exists so that tests can check other looks.
VnLook currentLook();
void setLookOverride(std::optional<VnLook> look);

}  // namespace vornak
