#include "ui/shell/theme/ThemePalette.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vornak {

namespace {
const QColor kWhite(0xFF, 0xFF, 0xFF);
}

std::array<QColor*, ThemePalette::kColorCount> ThemePalette::colors() {
    return {&background, &foreground, &card, &cardForeground, &popover, &popoverForeground, &primary,
            &primaryForeground, &secondary, &secondaryForeground, &muted, &mutedForeground, &accentFill,
            &accentForeground, &destructive, &destructiveForeground, &border, &input, &ring, &selection,
            &appBarBackground, &navBackground, &navSelectedIcon, &navIndicator, &navSelectedLabel,
            &listSelectedBackground, &running, &runningText, &onTertiary, &tertiaryContainer, &restarting,
            &restartingText, &errorContainer, &chart1, &chart2, &chart3, &chart4, &chart5, &barrier};
}

std::array<const QColor*, ThemePalette::kColorCount> ThemePalette::colors() const {
    auto mutableColors = const_cast<ThemePalette*>(this)->colors();
    std::array<const QColor*, kColorCount> out{};
    std::copy(mutableColors.begin(), mutableColors.end(), out.begin());
    return out;
}

bool ThemePalette::operator==(const ThemePalette& other) const {
    const auto a = colors();
    const auto b = other.colors();
    for (int i = 0; i < kColorCount; ++i)
        if (a[i]->rgba() != b[i]->rgba()) return false;
    return true;
}

size_t qHash(const ThemePalette& p, size_t seed) {
    QtPrivate::QHashCombine combine;
    for (const QColor* col : p.colors()) seed = combine(seed, col->rgba());
    return seed;
}

ThemePalette ThemePalette::derive(const ThemeTokens& t) {
    ThemePalette p;
    p.background = t.background;
    p.foreground = t.primaryText;
    p.card = t.surface;
    p.cardForeground = t.primaryText;
    p.popover = t.surfaceOverlay;
    p.popoverForeground = t.primaryText;
    p.primary = t.accent;
    p.primaryForeground = kWhite;
    p.secondary = t.surfaceRaised;
    p.secondaryForeground = t.primaryText;
    p.muted = t.surfaceRaised;
    p.mutedForeground = t.secondaryText;
    p.accentFill = t.accentSoft;
    p.accentForeground = t.accentText;
    p.destructive = t.danger;
    p.destructiveForeground = kWhite;
    p.border = t.border;
    p.input = t.borderStrong;
    p.ring = t.accentEdge;
    p.selection = t.accentSoft;
    p.appBarBackground = t.background;
    p.navBackground = t.barBackground;
    p.navSelectedIcon = t.primaryText;
    p.navIndicator = t.fillSubtle;
    p.navSelectedLabel = t.primaryText;
    p.listSelectedBackground = t.accentSoft;
    p.running = t.success;
    p.runningText = t.success;
    p.onTertiary = t.primaryText;
    p.tertiaryContainer = t.successSoft;
    p.restarting = t.warning;
    p.restartingText = t.warning;
    p.errorContainer = t.dangerSoft;
    p.chart1 = t.accent;
    p.chart2 = t.success;
    p.chart3 = t.warning;
    p.chart4 = t.danger;
    p.chart5 = t.accentText;
    p.barrier = t.scrim;
    return p;
}

PalettePtr ThemePalette::fromTheme(Brightness brightness) {
    // Keyed by token value: equal tokens (whatever object holds them) share one palette.
    static std::vector<std::pair<ThemeTokens, PalettePtr>> memo;
    const TokensPtr tokens = themeTokensFor(brightness);
    for (const auto& [key, palette] : memo)
        if (key == *tokens) return palette;
    auto palette = std::make_shared<const ThemePalette>(derive(*tokens));
    memo.emplace_back(*tokens, palette);
    return palette;
}

QColor lerpColor(const QColor& a, const QColor& b, qreal t) {
    t = std::clamp<qreal>(t, 0.0, 1.0);
    auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    const QColor ra = a.toRgb(), rb = b.toRgb();
    return QColor::fromRgbF(mix(ra.redF(), rb.redF()), mix(ra.greenF(), rb.greenF()), mix(ra.blueF(), rb.blueF()),
                            mix(ra.alphaF(), rb.alphaF()));
}

ProvidersPtr ThemeProviders::fromTheme(Brightness brightness) {
    static std::vector<std::pair<PalettePtr, ProvidersPtr>> memo;
    const PalettePtr palette = ThemePalette::fromTheme(brightness);
    for (const auto& [key, providers] : memo)
        if (*key == *palette) return providers;
    auto providers = std::make_shared<const ThemeProviders>(palette);
    memo.emplace_back(palette, providers);
    return providers;
}

ProvidersPtr ThemeProviders::lerp(const ThemeProviders* other, qreal t) const {
    if (!other) return shared_from_this();
    ThemePalette out;
    const auto from = palette_->colors();
    const auto to = other->palette_->colors();
    auto dst = out.colors();
    for (int i = 0; i < ThemePalette::kColorCount; ++i) *dst[i] = lerpColor(*from[i], *to[i], t);
    return std::make_shared<const ThemeProviders>(std::make_shared<const ThemePalette>(out));
}

}  // namespace vornak
