#pragma once
// The colour tokens of the current look for one brightness. Every colour a screen shows comes
// from here or from the palette derived from it (ThemePalette.h).
#include "ui/shell/theme/Look.h"

#include <QColor>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vornak {

struct BoxShadow {
    QColor color;
    qreal dx = 0, dy = 0, blur = 0, spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

struct TextShadow {
    QColor color;
    qreal dx = 0, dy = 0, blur = 0;
    bool operator==(const TextShadow&) const = default;
};

// The constant colour set of one surface. Opacity-carrying colours are #AARRGGBB.
struct SurfacePalette {
    QColor background, surface, surfaceRaised, surfaceOverlay, fillSubtle, border, borderStrong;
    QColor primaryText, secondaryText, tertiaryText, barBackground, scrim;
    QColor success, successSoft, successEdge, warning, warningSoft, warningEdge, danger, dangerSoft, dangerEdge;
    qreal heroOpacity = 0;
    BoxShadow elevationShadow;
    TextShadow titleShadow;
    QList<qreal> heroFadeOpacities, heroFadeStops;
    QColor knobThumb, knobThumbEdge, knobShadow, knobTrack, knobLabelIdle, knobTrackOn, knobGlow, knobIconOn;
};

struct AccentPalette {
    QColor fill, text, soft, edge;
};

const SurfacePalette& surfacePalette(VnSurface surface);
const AccentPalette& accentPalette(VnAccentHue hue, bool lightSurface);

// What a status chip is painted with; `border` is empty when the tone has no border.
struct ChipColors {
    QColor fill;
    std::optional<QColor> border;
    QColor text;
    bool operator==(const ChipColors&) const = default;
};

struct ThemeTokens {
    Brightness brightness = Brightness::dark;
    QColor background, surface, surfaceRaised, surfaceOverlay, fillSubtle, border, borderStrong;
    QColor primaryText, secondaryText, tertiaryText, barBackground, scrim;
    QColor success, successSoft, successEdge, warning, warningSoft, warningEdge, danger, dangerSoft, dangerEdge;
    QColor accentText, accent, accentSoft, accentEdge;
    QList<BoxShadow> elevationShadows;
    QList<TextShadow> titleShadows;
    QList<qreal> heroFadeOpacities, heroFadeStops;
    QString heroImage, heroPhoto;
    qreal heroOpacity = 0;
    QColor knobThumb, knobThumbEdge, knobShadow, knobTrack, knobLabelIdle, knobTrackOn, knobGlow, knobIconOn;

    bool operator==(const ThemeTokens&) const = default;

    ChipColors chipColors(VnChipTone tone) const;
    // The colour of a progress bar's fill for `tone`.
    QColor progressColor(VnProgressTone tone) const;
    // The keyboard focus ring of a control whose shape is filled with `fill` (transparent: none):
    // the accent text colour where it stands out at least 3:1 from the fill and from every page
    // colour a control sits on, else the primary text colour.
    QColor focusRingOn(const QColor& fill) const;
    // The colours controls sit on: the page, cards and bars.
    QList<QColor> pageColors() const;

    // Builds the tokens of one (surface, hue, photo) combination; callers use themeTokensFor.
    static ThemeTokens build(VnSurface surface, VnAccentHue hue, bool photo);
};

size_t qHash(const ThemeTokens& t, size_t seed = 0);

using TokensPtr = std::shared_ptr<const ThemeTokens>;

// The tokens of the current look for `brightness`. Equal inputs give the very same object for the
// whole run (memoised per surface, hue and photo).
TokensPtr themeTokensFor(Brightness brightness);

// The colour itself with its opacity replaced by `opacity` (0..1).
QColor withOpacity(const QColor& c, qreal opacity);
// `top` painted over `base` (whose own opacity is ignored).
QColor compositeOver(const QColor& top, const QColor& base);
// The contrast ratio of two colours as seen (1 to 21), each taken as opaque.
qreal contrastRatio(const QColor& a, const QColor& b);

}  // namespace vornak
