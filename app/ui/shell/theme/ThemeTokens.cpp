#include "ui/shell/theme/ThemeTokens.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace vornak {
namespace {

QColor c(const char* hex) { return QColor::fromString(QLatin1String(hex)); }

SurfacePalette makeGraphite() {
    SurfacePalette p;
    p.background = c("#0B0C0D");
    p.surface = c("#131416");
    p.surfaceRaised = c("#1A1C1F");
    p.surfaceOverlay = c("#16181B");
    p.fillSubtle = c("#0DFFFFFF");
    p.border = c("#17FFFFFF");
    p.borderStrong = c("#24FFFFFF");
    p.primaryText = c("#EDEEF0");
    p.secondaryText = c("#A3A8AF");
    p.tertiaryText = c("#80858C");
    p.barBackground = c("#F00D0E10");
    p.scrim = c("#B8050607");
    p.success = c("#3DD68C");
    p.successSoft = c("#1F3DD68C");
    p.successEdge = c("#6B3DD68C");
    p.warning = c("#E0B04A");
    p.warningSoft = c("#21E0B04A");
    p.warningEdge = c("#6BE0B04A");
    p.danger = c("#F06A6A");
    p.dangerSoft = c("#1FF06A6A");
    p.dangerEdge = c("#6BF06A6A");
    p.heroOpacity = 0.9;
    p.elevationShadow = {c("#8C000000"), 0, 18, 44, 0};
    p.titleShadow = {c("#8C000000"), 0, 1, 14};
    p.heroFadeOpacities = {0.78, 0.64, 0.46, 0.4, 0.9, 1.0};
    p.heroFadeStops = {0.0, 0.24, 0.44, 0.6, 0.8, 0.96};
    p.knobThumb = c("#1E2126");
    p.knobThumbEdge = c("#29FFFFFF");
    p.knobShadow = c("#66000000");
    p.knobTrack = c("#85121417");
    p.knobLabelIdle = c("#4A4F57");
    p.knobTrackOn = c("#143DD68C");
    p.knobGlow = c("#593DD68C");
    p.knobIconOn = c("#0B0C0D");
    return p;
}

SurfacePalette makePorcelain() {
    SurfacePalette p;
    p.background = c("#F7F5F1");
    p.surface = c("#FFFFFF");
    p.surfaceRaised = c("#F2EFE9");
    p.surfaceOverlay = c("#FFFFFF");
    p.fillSubtle = c("#F2EFE9");
    p.border = c("#1A1C1B19");
    p.borderStrong = c("#291C1B19");
    p.primaryText = c("#1C1B19");
    p.secondaryText = c("#5F5C56");
    p.tertiaryText = c("#6C6861");
    p.barBackground = c("#F2FFFFFF");
    p.scrim = c("#8C1C1B19");
    p.success = c("#0C7343");
    p.successSoft = c("#1A0C7343");
    p.successEdge = c("#660C7343");
    p.warning = c("#8F6200");
    p.warningSoft = c("#1FC98A00");
    p.warningEdge = c("#73C98A00");
    p.danger = c("#B83A34");
    p.dangerSoft = c("#17B83A34");
    p.dangerEdge = c("#66B83A34");
    p.heroOpacity = 0.72;
    p.elevationShadow = {c("#1F1C1610"), 0, 16, 40, 0};
    p.titleShadow = {c("#BFF7F5F1"), 0, 1, 14};
    p.heroFadeOpacities = {0.88, 0.8, 0.68, 0.5, 0.46, 0.92, 1.0};
    p.heroFadeStops = {0.0, 0.22, 0.4, 0.56, 0.66, 0.82, 0.96};
    p.knobThumb = c("#FFFFFF");
    p.knobThumbEdge = c("#241C1B19");
    p.knobShadow = c("#291C1610");
    p.knobTrack = c("#A8FFFFFF");
    p.knobLabelIdle = c("#421C1B19");
    p.knobTrackOn = c("#1210804A");
    p.knobGlow = c("#4D10804A");
    p.knobIconOn = c("#FFFFFF");
    return p;
}

SurfacePalette makeSlate() {
    SurfacePalette p;
    p.background = c("#0F1318");
    p.surface = c("#161B22");
    p.surfaceRaised = c("#1C222B");
    p.surfaceOverlay = c("#181E26");
    p.fillSubtle = c("#0FC9D6EA");
    p.border = c("#1AC9D6EA");
    p.borderStrong = c("#29C9D6EA");
    p.primaryText = c("#E7ECF3");
    p.secondaryText = c("#A9B4C2");
    p.tertiaryText = c("#8592A2");
    p.barBackground = c("#F2121720");
    p.scrim = c("#C20A0D12");
    p.success = c("#34C98A");
    p.successSoft = c("#1F34C98A");
    p.successEdge = c("#6B34C98A");
    p.warning = c("#E2B14A");
    p.warningSoft = c("#21E0B04A");
    p.warningEdge = c("#6BE0B04A");
    p.danger = c("#F07272");
    p.dangerSoft = c("#1FF06A6A");
    p.dangerEdge = c("#6BF06A6A");
    p.heroOpacity = 0.7;
    p.elevationShadow = {c("#8C000000"), 0, 18, 44, 0};
    p.titleShadow = {c("#8C000000"), 0, 1, 14};
    p.heroFadeOpacities = {0.8, 0.66, 0.48, 0.42, 0.9, 1.0};
    p.heroFadeStops = {0.0, 0.24, 0.44, 0.6, 0.8, 0.96};
    p.knobThumb = c("#1C222B");
    p.knobThumbEdge = c("#29C9D6EA");
    p.knobShadow = c("#66000000");
    p.knobTrack = c("#85141920");
    p.knobLabelIdle = c("#48525F");
    p.knobTrackOn = c("#1434C98A");
    p.knobGlow = c("#5934C98A");
    p.knobIconOn = c("#0F1318");
    return p;
}

SurfacePalette makeFrost() {
    SurfacePalette p;
    p.background = c("#F2F4F7");
    p.surface = c("#FFFFFF");
    p.surfaceRaised = c("#E9EDF2");
    p.surfaceOverlay = c("#FFFFFF");
    p.fillSubtle = c("#E9EDF2");
    p.border = c("#1A121821");
    p.borderStrong = c("#29121821");
    p.primaryText = c("#121821");
    p.secondaryText = c("#4D5968");
    p.tertiaryText = c("#5E6A7A");
    p.barBackground = c("#F2FFFFFF");
    p.scrim = c("#85121821");
    p.success = c("#117A46");
    p.successSoft = c("#1A117A46");
    p.successEdge = c("#66117A46");
    p.warning = c("#8A5F00");
    p.warningSoft = c("#1FC98A00");
    p.warningEdge = c("#73C98A00");
    p.danger = c("#B03A3A");
    p.dangerSoft = c("#17B03A3A");
    p.dangerEdge = c("#66B03A3A");
    p.heroOpacity = 0.65;
    p.elevationShadow = {c("#1F121821"), 0, 16, 40, 0};
    p.titleShadow = {c("#BFF2F4F7"), 0, 1, 14};
    p.heroFadeOpacities = {0.88, 0.8, 0.68, 0.5, 0.46, 0.92, 1.0};
    p.heroFadeStops = {0.0, 0.22, 0.4, 0.56, 0.66, 0.82, 0.96};
    p.knobThumb = c("#FFFFFF");
    p.knobThumbEdge = c("#24121821");
    p.knobShadow = c("#29121821");
    p.knobTrack = c("#A8FFFFFF");
    p.knobLabelIdle = c("#42121821");
    p.knobTrackOn = c("#12117A46");
    p.knobGlow = c("#4D117A46");
    p.knobIconOn = c("#FFFFFF");
    return p;
}

}  // namespace

const SurfacePalette& surfacePalette(VnSurface surface) {
    static const SurfacePalette graphite = makeGraphite();
    static const SurfacePalette porcelain = makePorcelain();
    static const SurfacePalette slate = makeSlate();
    static const SurfacePalette frost = makeFrost();
    switch (surface) {
    case VnSurface::graphite: return graphite;
    case VnSurface::porcelain: return porcelain;
    case VnSurface::slate: return slate;
    case VnSurface::frost: return frost;
    }
    return graphite;
}

const AccentPalette& accentPalette(VnAccentHue hue, bool lightSurface) {
    static const AccentPalette table[3][2] = {
        // dark surfaces, light surfaces
        {{c("#C9430A"), c("#FF7A3D"), c("#21FF6A2B"), c("#7AFF6A2B")},
         {c("#C9430A"), c("#C2410A"), c("#14E14E0A"), c("#66E14E0A")}},
        {{c("#2A62D9"), c("#6EA1FF"), c("#246EA1FF"), c("#806EA1FF")},
         {c("#2A62D9"), c("#2459D1"), c("#142A62D9"), c("#662A62D9")}},
        {{c("#6A47DB"), c("#A78BFF"), c("#24A78BFF"), c("#80A78BFF")},
         {c("#6A47DB"), c("#5A3BC9"), c("#146A47DB"), c("#666A47DB")}},
    };
    return table[static_cast<int>(hue)][lightSurface ? 1 : 0];
}

ThemeTokens ThemeTokens::build(VnSurface surface, VnAccentHue hue, bool photo) {
    const SurfacePalette& s = surfacePalette(surface);
    const bool light = isLightSurface(surface);
    const AccentPalette& a = accentPalette(hue, light);
    ThemeTokens t;
    t.brightness = light ? Brightness::light : Brightness::dark;
    t.background = s.background;
    t.surface = s.surface;
    t.surfaceRaised = s.surfaceRaised;
    t.surfaceOverlay = s.surfaceOverlay;
    t.fillSubtle = s.fillSubtle;
    t.border = s.border;
    t.borderStrong = s.borderStrong;
    t.primaryText = s.primaryText;
    t.secondaryText = s.secondaryText;
    t.tertiaryText = s.tertiaryText;
    t.barBackground = s.barBackground;
    t.scrim = s.scrim;
    t.success = s.success;
    t.successSoft = s.successSoft;
    t.successEdge = s.successEdge;
    t.warning = s.warning;
    t.warningSoft = s.warningSoft;
    t.warningEdge = s.warningEdge;
    t.danger = s.danger;
    t.dangerSoft = s.dangerSoft;
    t.dangerEdge = s.dangerEdge;
    t.accentText = a.text;
    t.accent = a.fill;
    t.accentSoft = a.soft;
    t.accentEdge = a.edge;
    t.elevationShadows = {s.elevationShadow};
    t.titleShadows = {s.titleShadow};
    t.heroFadeOpacities = s.heroFadeOpacities;
    t.heroFadeStops = s.heroFadeStops;
    if (photo) {
        t.heroImage = light ? QStringLiteral("assets/kelvo-11.png") : QStringLiteral("assets/kelvo-hero-wide.png");
        t.heroPhoto = light ? QStringLiteral("assets/west-rider-01.jpg") : QStringLiteral("assets/west-hat-01.jpg");
        t.heroOpacity = s.heroOpacity;
    }
    t.knobThumb = s.knobThumb;
    t.knobThumbEdge = s.knobThumbEdge;
    t.knobShadow = s.knobShadow;
    t.knobTrack = s.knobTrack;
    t.knobLabelIdle = s.knobLabelIdle;
    t.knobTrackOn = s.knobTrackOn;
    t.knobGlow = s.knobGlow;
    t.knobIconOn = s.knobIconOn;
    return t;
}

ChipColors ThemeTokens::chipColors(VnChipTone tone) const {
    switch (tone) {
    case VnChipTone::ok: return {successSoft, std::nullopt, success};
    case VnChipTone::warn:
    case VnChipTone::pro: return {warningSoft, std::nullopt, warning};
    case VnChipTone::neutral: return {fillSubtle, border, secondaryText};
    case VnChipTone::selected: return {accentSoft, accentEdge, accentText};
    }
    return {fillSubtle, border, secondaryText};
}

QColor ThemeTokens::progressColor(VnProgressTone tone) const {
    switch (tone) {
    case VnProgressTone::accent: return accentText;
    case VnProgressTone::success: return success;
    case VnProgressTone::warning: return warning;
    case VnProgressTone::danger: return danger;
    }
    return accentText;
}

QList<QColor> ThemeTokens::pageColors() const {
    return {background, surface, surfaceRaised, compositeOver(barBackground, background)};
}

QColor ThemeTokens::focusRingOn(const QColor& fill) const {
    const auto standsOut = [&](const QColor& ring) {
        for (const QColor& page : pageColors())
            if (contrastRatio(ring, page) < 3 || contrastRatio(ring, compositeOver(fill, page)) < 3) return false;
        return true;
    };
    return standsOut(accentText) ? accentText : primaryText;
}

size_t qHash(const ThemeTokens& t, size_t seed) {
    QtPrivate::QHashCombine combine;
    auto mix = [&](const QColor& col) { seed = combine(seed, col.rgba()); };
    seed = combine(seed, static_cast<int>(t.brightness));
    for (const QColor* col : {&t.background, &t.surface, &t.surfaceRaised, &t.surfaceOverlay, &t.fillSubtle,
                              &t.border, &t.borderStrong, &t.primaryText, &t.secondaryText, &t.tertiaryText,
                              &t.barBackground, &t.scrim, &t.success, &t.successSoft, &t.successEdge, &t.warning,
                              &t.warningSoft, &t.warningEdge, &t.danger, &t.dangerSoft, &t.dangerEdge,
                              &t.accentText, &t.accent, &t.accentSoft, &t.accentEdge, &t.knobThumb,
                              &t.knobThumbEdge, &t.knobShadow, &t.knobTrack, &t.knobLabelIdle, &t.knobTrackOn,
                              &t.knobGlow, &t.knobIconOn})
        mix(*col);
    for (const BoxShadow& s : t.elevationShadows) {
        mix(s.color);
        seed = combine(seed, ::qHash(s.dx + 3 * s.dy + 7 * s.blur + 11 * s.spread));
    }
    for (const TextShadow& s : t.titleShadows) {
        mix(s.color);
        seed = combine(seed, ::qHash(s.dx + 3 * s.dy + 7 * s.blur));
    }
    for (qreal v : t.heroFadeOpacities) seed = combine(seed, ::qHash(v));
    for (qreal v : t.heroFadeStops) seed = combine(seed, ::qHash(v));
    seed = combine(seed, ::qHash(t.heroImage));
    seed = combine(seed, ::qHash(t.heroPhoto));
    seed = combine(seed, ::qHash(t.heroOpacity));
    return seed;
}

TokensPtr themeTokensFor(Brightness brightness) {
    // Bounded by surface × hue × photo; never cleared.
    static std::map<std::tuple<int, int, bool>, TokensPtr> memo;
    const VnLook look = currentLook();
    const VnSurface surface = brightness == Brightness::dark ? look.darkSurface : look.lightSurface;
    const auto key = std::make_tuple(static_cast<int>(surface), static_cast<int>(look.accent), look.photo);
    auto it = memo.find(key);
    if (it == memo.end())
        it = memo.emplace(key, std::make_shared<const ThemeTokens>(ThemeTokens::build(surface, look.accent, look.photo)))
                 .first;
    return it->second;
}

QColor withOpacity(const QColor& col, qreal opacity) {
    QColor out = col;
    out.setAlphaF(static_cast<float>(opacity));
    return out;
}

QColor compositeOver(const QColor& top, const QColor& base) {
    const QColor t = top.toRgb();
    const QColor b = base.toRgb();
    const float a = t.alphaF();
    return QColor::fromRgbF(t.redF() * a + b.redF() * (1 - a), t.greenF() * a + b.greenF() * (1 - a),
                            t.blueF() * a + b.blueF() * (1 - a));
}

qreal contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor rgb = c.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace vornak
