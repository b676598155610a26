// The toolkit and kit themes: the opposite-palette rule, the opacity-set colours, the kit colour
// scheme and memoisation.
#include "ui/shell/theme/AppThemes.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(AppThemes, OppositePaletteRule) {
    const ThemePalette& light = *ThemePalette::fromTheme(Brightness::light);
    const ThemePalette& dark = *ThemePalette::fromTheme(Brightness::dark);
    const ToolkitThemePtr darkTheme = appThemeFor(Brightness::dark);
    const ToolkitThemePtr lightTheme = appThemeFor(Brightness::light);
    EXPECT_EQ(darkTheme->colorScheme.inversePrimary, light.primary);
    EXPECT_EQ(darkTheme->snackBarAction, light.accentForeground);
    EXPECT_EQ(lightTheme->colorScheme.inversePrimary, dark.primary);
    EXPECT_EQ(lightTheme->snackBarAction, dark.accentForeground);
    // Everything else comes from the theme's own palette.
    EXPECT_EQ(darkTheme->colorScheme.primary, dark.primary);
    EXPECT_EQ(darkTheme->snackBarBackground, dark.foreground);
    EXPECT_EQ(lightTheme->colorScheme.inverseSurface, light.foreground);
    EXPECT_EQ(lightTheme->colorScheme.onInverseSurface, light.background);
}

TEST(AppThemes, ColourSchemeAndPlainColours) {
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        const ThemePalette& p = *ThemePalette::fromTheme(b);
        const ToolkitTheme& t = *appThemeFor(b);
        const ToolkitColorScheme& s = t.colorScheme;
        EXPECT_EQ(t.brightness, b);
        EXPECT_EQ(t.fontFamily, std::optional<QString>(QStringLiteral("Onest")));
        EXPECT_EQ(s.primaryContainer, p.accentFill);
        EXPECT_EQ(s.onPrimaryContainer, p.accentForeground);
        EXPECT_EQ(s.secondaryContainer, p.muted);
        EXPECT_EQ(s.onSecondaryFixedVariant, p.mutedForeground);
        EXPECT_EQ(s.tertiary, p.running);
        EXPECT_EQ(s.onTertiaryContainer, p.foreground);
        EXPECT_EQ(s.onErrorContainer, p.destructive);
        EXPECT_EQ(s.surface, p.card);
        EXPECT_EQ(s.surfaceDim, p.background);
        EXPECT_EQ(s.surfaceContainerLowest, p.card);
        EXPECT_EQ(s.surfaceContainerLow, p.background);
        EXPECT_EQ(s.surfaceContainer, p.secondary);
        EXPECT_EQ(s.surfaceContainerHigh, p.muted);
        EXPECT_EQ(s.surfaceContainerHighest, p.accentFill);
        EXPECT_EQ(s.outline, p.border);
        EXPECT_EQ(s.outlineVariant, p.input);
        EXPECT_EQ(s.shadow, QColor(Qt::black));
        EXPECT_EQ(s.surfaceTint.alpha(), 0);
        EXPECT_EQ(t.scaffoldBackground, p.background);
        // Opacity set to a value replaces the colour's own opacity.
        EXPECT_EQ(t.disabled.rgb(), p.mutedForeground.rgb());
        EXPECT_EQ(t.disabled.alpha(), 128);
        EXPECT_EQ(t.focus.rgb(), p.ring.rgb());
        EXPECT_EQ(t.focus.alpha(), qRound(0.18 * 255));
        EXPECT_EQ(t.hover.rgb(), p.accentFill.rgb());
        EXPECT_EQ(t.hover.alpha(), qRound(0.72 * 255));
        EXPECT_EQ(t.highlight, p.accentFill);
        EXPECT_EQ(t.textTheme.bodyLarge.color, std::optional<QColor>(p.foreground));
        EXPECT_EQ(t.textTheme.titleMedium.weight, std::optional<int>(600));
        EXPECT_EQ(t.textTheme.labelSmall.size, 14);
        EXPECT_EQ(t.textTheme.headlineSmall.size, 20);
        EXPECT_EQ(t.providers.get(), ThemeProviders::fromTheme(b).get());
    }
}

TEST(AppThemes, StandardControlColours) {
    const ThemePalette& p = *ThemePalette::fromTheme(Brightness::dark);
    const ThemePalette& light = *ThemePalette::fromTheme(Brightness::light);
    const ControlStyles& c = appThemeFor(Brightness::dark)->controls;
    struct Row {
        const char* name;
        QColor actual;
        QColor expected;
    };
    const Row rows[] = {
        {"buttonBackgroundDisabled", c.buttonBackgroundDisabled, p.secondary},
        {"buttonOverlayPressed", c.buttonOverlayPressed, withOpacity(p.primaryForeground, 0.10)},
        {"buttonOverlayHovered", c.buttonOverlayHovered, withOpacity(p.primaryForeground, 0.08)},
        {"fieldOutlineFocused", c.fieldOutlineFocused, p.ring},
        {"fieldFloatingLabel", c.fieldFloatingLabel, p.accentForeground},
        {"menuItemIconDisabled", c.menuItemIconDisabled, withOpacity(p.mutedForeground, 0.5)},
        {"chipBackgroundDisabled", c.chipBackgroundDisabled, withOpacity(p.muted, 0.5)},
        {"tabOverlay", c.tabOverlay, withOpacity(p.accentFill, 0.72)},
        {"cardShadow", c.cardShadow, QColor(0, 0, 0, qRound(0.07 * 255))},
        {"tooltipShadow", c.tooltipShadow, QColor(0, 0, 0, qRound(0.12 * 255))},
        {"snackBarAction", c.snackBarAction, light.accentForeground},
        {"snackBarContent", c.snackBarContent, p.background},
        {"navIcon", c.navIcon, p.mutedForeground},
        {"switchTrackOff", c.switchTrackOff, p.input},
        {"listSelectedRow", c.listSelectedRow, p.listSelectedBackground},
    };
    for (const Row& r : rows) EXPECT_EQ(r.actual.rgba(), r.expected.rgba()) << r.name;
    const QVariantMap map = c.toVariantMap();
    EXPECT_EQ(map.value("tooltipText").value<QColor>(), p.popoverForeground);
}

TEST(AppThemes, KitColourSchemeRolesInOrderAndCustomColours) {
    const ThemePalette& p = *ThemePalette::fromTheme(Brightness::light);
    const KitColorScheme s = kitColorScheme(Brightness::light);
    const QColor expected[20] = {p.background, p.foreground, p.card, p.cardForeground, p.popover,
                                 p.popoverForeground, p.primary, p.primaryForeground, p.secondary,
                                 p.secondaryForeground, p.muted, p.mutedForeground, p.accentFill, p.accentForeground,
                                 p.destructive, p.destructiveForeground, p.border, p.input, p.ring, p.selection};
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(s.roles[i], expected[i]) << "role " << i;
    EXPECT_EQ(s.custom.keys(), (QStringList{"chart1", "chart2", "chart3", "chart4", "chart5", "restarting",
                                            "restartingText", "running", "runningText"}));
    EXPECT_EQ(s.custom.value("chart2"), themeTokensFor(Brightness::light)->success);
}

TEST(AppThemes, AskingTwiceGivesTheSameObject) {
    EXPECT_EQ(appThemeFor(Brightness::dark).get(), appThemeFor(Brightness::dark).get());
    EXPECT_EQ(appThemeFor(Brightness::light).get(), appThemeFor(Brightness::light).get());
    EXPECT_NE(appThemeFor(Brightness::light).get(), appThemeFor(Brightness::dark).get());
    EXPECT_EQ(kitThemeFor(Brightness::dark).get(), kitThemeFor(Brightness::dark).get());
    EXPECT_EQ(kitThemeFor(Brightness::dark)->colorScheme, kitColorScheme(Brightness::dark));
}
