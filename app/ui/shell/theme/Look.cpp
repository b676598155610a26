/*
 * Turns the look enumerations and the look itself into text, and holds one look override for the
 * whole process. The qualified forms are built from the short member names, so a new enumerator
 * needs its text only in memberName. Readers of the look get a copy, taken from the override slot
 * or, while that is empty, from the defaults.
 */
#include "ui/shell/theme/Look.h"

namespace vornak {
namespace {

std::optional<VnLook>& lookOverride() {
    // Starts empty on first use, so the default look applies until an override is stored.
    static std::optional<VnLook> value;
    return value;
}

// Overload resolution on the enum type picks the matching memberName: "VnSurface" with slate gives
// "VnSurface.slate". A value outside the enumerators gives an empty member name, leaving
// "VnSurface." with its dot.
template <typename E>
QString qualified(const char* enumName, E v) {
    return QLatin1String(enumName) + QLatin1Char('.') + memberName(v);
}

}  // namespace

QString memberName(VnSurface v) {
    switch (v) {
    case VnSurface::graphite: return QStringLiteral("graphite");
    case VnSurface::porcelain: return QStringLiteral("porcelain");
    case VnSurface::slate: return QStringLiteral("slate");
    case VnSurface::frost: return QStringLiteral("frost");
    }
    // Reached only by a value cast from outside the enumerators; the result is a null string.
    return {};
}
QString memberName(VnAccentHue v) {
    switch (v) {
    case VnAccentHue::orange: return QStringLiteral("orange");
    case VnAccentHue::blue: return QStringLiteral("blue");
    case VnAccentHue::violet: return QStringLiteral("violet");
    }
    return {};
}
// Two-way choice with no empty result: whatever is not brand reads as "system".
QString memberName(VnFace v) { return v == VnFace::brand ? QStringLiteral("brand") : QStringLiteral("system"); }
QString memberName(VnKnobSkin v) { return v == VnKnobSkin::power ? QStringLiteral("power") : QStringLiteral("pumpkin"); }
QString memberName(VnOrbState v) {
    switch (v) {
    case VnOrbState::disconnected: return QStringLiteral("disconnected");
    case VnOrbState::connecting: return QStringLiteral("connecting");
    case VnOrbState::verifying: return QStringLiteral("verifying");
    case VnOrbState::connected: return QStringLiteral("connected");
    case VnOrbState::unverified: return QStringLiteral("unverified");
    case VnOrbState::failed: return QStringLiteral("failed");
    }
    return {};
}
// The enum has a single member, so the argument is ignored.
QString memberName(VnSecondaryTone) { return QStringLiteral("field"); }
QString memberName(VnChipTone v) {
    switch (v) {
    case VnChipTone::neutral: return QStringLiteral("neutral");
    case VnChipTone::ok: return QStringLiteral("ok");
    case VnChipTone::warn: return QStringLiteral("warn");
    case VnChipTone::pro: return QStringLiteral("pro");
    case VnChipTone::selected: return QStringLiteral("selected");
    }
    return {};
}
QString memberName(VnProgressTone v) {
    switch (v) {
    case VnProgressTone::accent: return QStringLiteral("accent");
    case VnProgressTone::success: return QStringLiteral("success");
    case VnProgressTone::warning: return QStringLiteral("warning");
    case VnProgressTone::danger: return QStringLiteral("danger");
    }
    return {};
}

QString toString(VnSurface v) { return qualified("VnSurface", v); }
QString toString(VnAccentHue v) { return qualified("VnAccentHue", v); }
QString toString(VnFace v) { return qualified("VnFace", v); }
QString toString(VnKnobSkin v) { return qualified("VnKnobSkin", v); }
QString toString(VnOrbState v) { return qualified("VnOrbState", v); }
QString toString(VnSecondaryTone v) { return qualified("VnSecondaryTone", v); }
QString toString(VnChipTone v) { return qualified("VnChipTone", v); }
QString toString(VnProgressTone v) { return qualified("VnProgressTone", v); }

QString VnLook::toString() const {
    // One arg call fills all five places in a single pass; slate, frost, blue, system and no photo
    // give "VnLook(slate/frost, blue, system, photo: false)".
    return QStringLiteral("VnLook(%1/%2, %3, %4, photo: %5)")
        .arg(memberName(darkSurface), memberName(lightSurface), memberName(accent), memberName(face),
             photo ? QStringLiteral("true") : QStringLiteral("false"));
}

VnLook currentLook() { return lookOverride().value_or(VnLook{}); }

// Passing nullopt clears the override. No signal is sent, so looks already read stay as they were.
void setLookOverride(std::optional<VnLook> look) { lookOverride() = look; }

}  // namespace vornak
