#include "ui/shell/theme/AppThemes.h"

#include <vector>

namespace vornak {
namespace {

ToolkitTextTheme toolkitTextTheme(const QColor& foreground) {
    const AppTextTheme& t = appTextTheme();
    auto colored = [&](TextStyle s) {
        s.color = foreground;
        return s;
    };
    ToolkitTextTheme out;
    out.displayLarge = colored(t.heading1Large);
    out.displayMedium = colored(t.heading1);
    out.displaySmall = colored(t.heading2);
    out.headlineLarge = colored(t.heading3);
    out.headlineMedium = colored(t.heading4);
    out.headlineSmall = colored(t.heading4);
    out.titleLarge = colored(t.large);
    out.titleMedium = colored(t.paragraph.withWeight(600));
    out.titleSmall = colored(t.small.withWeight(600));
    out.bodyLarge = colored(t.paragraph);
    out.bodyMedium = colored(t.muted);
    out.bodySmall = colored(t.muted);
    out.labelLarge = colored(t.small.withWeight(600));
    out.labelMedium = out.labelLarge;
    out.labelSmall = out.labelLarge;
    return out;
}

ToolkitTheme buildToolkitTheme(Brightness b, const ProvidersPtr& own, const ProvidersPtr& oppositeProviders) {
    const ThemePalette& p = own->palette();
    const ThemePalette& q = oppositeProviders->palette();
    ToolkitTheme t;
    t.brightness = b;
    if (currentLook().face == VnFace::brand) t.fontFamily = kBodyFamily;
    ToolkitColorScheme& s = t.colorScheme;
    s.primary = s.primaryFixed = p.primary;
    s.onPrimary = s.onPrimaryFixed = p.primaryForeground;
    s.primaryContainer = s.primaryFixedDim = p.accentFill;
    s.onPrimaryContainer = s.onPrimaryFixedVariant = p.accentForeground;
    s.secondary = s.secondaryFixed = p.secondary;
    s.onSecondary = s.onSecondaryFixed = p.secondaryForeground;
    s.secondaryContainer = s.secondaryFixedDim = p.muted;
    s.onSecondaryContainer = p.secondaryForeground;
    s.onSecondaryFixedVariant = p.mutedForeground;
    s.tertiary = p.running;
    s.onTertiary = p.onTertiary;
    s.tertiaryContainer = p.tertiaryContainer;
    s.onTertiaryContainer = p.foreground;
    s.error = p.destructive;
    s.onError = p.destructiveForeground;
    s.errorContainer = p.errorContainer;
    s.onErrorContainer = p.destructive;
    s.surface = p.card;
    s.onSurface = p.foreground;
    s.surfaceDim = p.background;
    s.surfaceBright = p.card;
    s.surfaceContainerLowest = p.card;
    s.surfaceContainerLow = p.background;
    s.surfaceContainer = p.secondary;
    s.surfaceContainerHigh = p.muted;
    s.surfaceContainerHighest = p.accentFill;
    s.onSurfaceVariant = p.mutedForeground;
    s.outline = p.border;
    s.outlineVariant = p.input;
    s.shadow = s.scrim = QColor(0, 0, 0);
    s.inverseSurface = p.foreground;
    s.onInverseSurface = p.background;
    s.inversePrimary = q.primary;
    s.surfaceTint = Qt::transparent;
    t.textTheme = toolkitTextTheme(p.foreground);
    t.scaffoldBackground = t.canvas = p.background;
    t.disabled = withOpacity(p.mutedForeground, 0.5);
    t.focus = withOpacity(p.ring, 0.18);
    t.hover = withOpacity(p.accentFill, 0.72);
    t.highlight = p.accentFill;
    t.snackBarBackground = p.foreground;
    t.snackBarAction = q.accentForeground;
    t.providers = own;
    return t;
}

}  // namespace

QPalette ToolkitTheme::qtPalette() const {
    const ThemePalette& p = providers->palette();
    QPalette out;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        out.setColor(g, QPalette::Window, p.background);
        out.setColor(g, QPalette::WindowText, p.foreground);
        out.setColor(g, QPalette::Base, p.card);
        out.setColor(g, QPalette::AlternateBase, p.muted);
        out.setColor(g, QPalette::Text, p.foreground);
        out.setColor(g, QPalette::Button, p.secondary);
        out.setColor(g, QPalette::ButtonText, p.secondaryForeground);
        out.setColor(g, QPalette::BrightText, p.primaryForeground);
        out.setColor(g, QPalette::Highlight, p.primary);
        out.setColor(g, QPalette::HighlightedText, p.primaryForeground);
        out.setColor(g, QPalette::PlaceholderText, p.mutedForeground);
        out.setColor(g, QPalette::ToolTipBase, p.popover);
        out.setColor(g, QPalette::ToolTipText, p.popoverForeground);
        out.setColor(g, QPalette::Link, p.accentForeground);
        out.setColor(g, QPalette::Mid, p.border);
        out.setColor(g, QPalette::Dark, p.input);
    }
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        out.setColor(QPalette::Disabled, r, disabled);
    out.setColor(QPalette::Disabled, QPalette::Window, p.background);
    out.setColor(QPalette::Disabled, QPalette::Base, p.card);
    out.setColor(QPalette::Disabled, QPalette::Button, p.secondary);
    return out;
}

ToolkitThemePtr appThemeFor(Brightness brightness) {
    // Keyed by the two extensions and the face (which picks the font family).
    static std::vector<std::tuple<ProvidersPtr, ProvidersPtr, VnFace, ToolkitThemePtr>> memo;
    const ProvidersPtr own = ThemeProviders::fromTheme(brightness);
    const ProvidersPtr other = ThemeProviders::fromTheme(opposite(brightness));
    const VnFace face = currentLook().face;
    for (const auto& [p, q, f, theme] : memo)
        if (p == own && q == other && f == face && theme->brightness == brightness) return theme;
    auto theme = std::make_shared<const ToolkitTheme>(buildToolkitTheme(brightness, own, other));
    memo.emplace_back(own, other, face, theme);
    return theme;
}

KitColorScheme kitColorScheme(Brightness brightness) {
    const PalettePtr palette = ThemePalette::fromTheme(brightness);
    KitColorScheme s;
    const auto colors = palette->colors();
    for (int i = 0; i < 20; ++i) s.roles[static_cast<size_t>(i)] = *colors[static_cast<size_t>(i)];
    s.custom = {{QStringLiteral("chart1"), palette->chart1},       {QStringLiteral("chart2"), palette->chart2},
                {QStringLiteral("chart3"), palette->chart3},       {QStringLiteral("chart4"), palette->chart4},
                {QStringLiteral("chart5"), palette->chart5},       {QStringLiteral("running"), palette->running},
                {QStringLiteral("runningText"), palette->runningText}, {QStringLiteral("restarting"), palette->restarting},
                {QStringLiteral("restartingText"), palette->restartingText}};
    return s;
}

KitThemePtr kitThemeFor(Brightness brightness) {
    static std::vector<std::tuple<Brightness, PalettePtr, KitThemePtr>> memo;
    const PalettePtr palette = ThemePalette::fromTheme(brightness);
    for (const auto& [b, p, theme] : memo)
        if (b == brightness && p == palette) return theme;
    auto theme = std::make_shared<KitTheme>();
    theme->brightness = brightness;
    theme->colorScheme = kitColorScheme(brightness);
    theme->textTheme = appTextTheme();
    KitThemePtr out = theme;
    memo.emplace_back(brightness, palette, out);
    return out;
}

}  // namespace vornak
