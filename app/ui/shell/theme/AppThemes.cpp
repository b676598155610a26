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

ControlStyles buildControlStyles(const ThemePalette& p, const ThemePalette& q) {
    ControlStyles s;
    s.appBarBackground = p.appBarBackground;
    s.appBarForeground = p.foreground;
    s.appBarBorder = p.border;
    s.sheetBackground = p.popover;
    s.sheetBarrier = p.barrier;
    s.cardBackground = p.card;
    s.cardShadow = withOpacity(Qt::black, 0.07);
    s.cardOutline = p.border;
    s.dialogBackground = p.popover;
    s.dialogBarrier = p.barrier;
    s.dialogOutline = p.border;
    s.dialogTitle = p.popoverForeground;
    s.dialogContent = p.mutedForeground;
    s.divider = p.border;
    s.buttonBackground = p.primary;
    s.buttonBackgroundDisabled = p.secondary;
    s.buttonLabel = p.primaryForeground;
    s.buttonLabelDisabled = p.mutedForeground;
    s.buttonOverlayPressed = withOpacity(p.primaryForeground, 0.10);
    s.buttonOverlayHovered = withOpacity(p.primaryForeground, 0.08);
    s.outlinedLabel = p.foreground;
    s.outlinedLabelDisabled = p.mutedForeground;
    s.outlinedOutline = p.input;
    s.textButtonLabel = p.accentForeground;
    s.textButtonLabelDisabled = p.mutedForeground;
    s.iconButton = p.foreground;
    s.iconButtonDisabled = p.mutedForeground;
    s.fieldOutline = p.input;
    s.fieldOutlineFocused = p.ring;
    s.fieldOutlineError = p.destructive;
    s.fieldAffixIcon = p.mutedForeground;
    s.fieldLabel = p.mutedForeground;
    s.fieldFloatingLabel = p.accentForeground;
    s.fieldHint = p.mutedForeground;
    s.fieldError = p.destructive;
    s.menuBackground = p.popover;
    s.menuShadow = withOpacity(Qt::black, 0.12);
    s.menuOutline = p.border;
    s.menuItemHover = p.accentFill;
    s.menuItemText = p.popoverForeground;
    s.menuItemTextDisabled = p.mutedForeground;
    s.menuItemIcon = p.mutedForeground;
    s.menuItemIconDisabled = withOpacity(p.mutedForeground, 0.5);
    s.popupMenuBackground = p.popover;
    s.popupMenuText = p.popoverForeground;
    s.dropdownText = p.foreground;
    s.tabIndicator = p.primary;
    s.tabDivider = p.border;
    s.tabSelectedLabel = p.accentForeground;
    s.tabUnselectedLabel = p.mutedForeground;
    s.tabOverlay = withOpacity(p.accentFill, 0.72);
    s.navBackground = p.navBackground;
    s.navIndicator = p.navIndicator;
    s.navIconSelected = p.navSelectedIcon;
    s.navIcon = p.mutedForeground;
    s.navLabelSelected = p.navSelectedLabel;
    s.navLabel = p.mutedForeground;
    s.switchThumb = p.primaryForeground;
    s.switchTrackOn = p.primary;
    s.switchTrackOff = p.input;
    s.checkFill = p.primary;
    s.checkTick = p.primaryForeground;
    s.checkOutline = p.input;
    s.radioSelected = p.primary;
    s.radioUnselected = p.mutedForeground;
    s.chipBackground = p.muted;
    s.chipBackgroundDisabled = withOpacity(p.muted, 0.5);
    s.chipBackgroundSelected = p.accentFill;
    s.chipOutline = p.border;
    s.chipLabel = p.foreground;
    s.chipSecondaryLabel = p.accentForeground;
    s.listText = p.foreground;
    s.listIcon = p.mutedForeground;
    s.listSelectedContent = p.accentForeground;
    s.listSelectedRow = p.listSelectedBackground;
    s.listSubtitle = p.mutedForeground;
    s.tooltipBackground = p.popover;
    s.tooltipOutline = p.border;
    s.tooltipShadow = withOpacity(Qt::black, 0.12);
    s.tooltipText = p.popoverForeground;
    s.snackBarBackground = p.foreground;
    s.snackBarAction = q.accentForeground;
    s.snackBarContent = p.background;
    s.progress = p.primary;
    s.progressTrack = p.muted;
    s.icon = p.mutedForeground;
    s.cursor = p.primary;
    s.selectionHandle = p.primary;
    s.selectedTextBackground = p.selection;
    return s;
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
    t.controls = buildControlStyles(p, q);
    t.providers = own;
    return t;
}

}  // namespace

QVariantMap ControlStyles::toVariantMap() const {
    QVariantMap out;
    out.insert(QStringLiteral("appBarBackground"), appBarBackground);
    out.insert(QStringLiteral("appBarForeground"), appBarForeground);
    out.insert(QStringLiteral("appBarBorder"), appBarBorder);
    out.insert(QStringLiteral("sheetBackground"), sheetBackground);
    out.insert(QStringLiteral("sheetBarrier"), sheetBarrier);
    out.insert(QStringLiteral("cardBackground"), cardBackground);
    out.insert(QStringLiteral("cardShadow"), cardShadow);
    out.insert(QStringLiteral("cardOutline"), cardOutline);
    out.insert(QStringLiteral("dialogBackground"), dialogBackground);
    out.insert(QStringLiteral("dialogBarrier"), dialogBarrier);
    out.insert(QStringLiteral("dialogOutline"), dialogOutline);
    out.insert(QStringLiteral("dialogTitle"), dialogTitle);
    out.insert(QStringLiteral("dialogContent"), dialogContent);
    out.insert(QStringLiteral("divider"), divider);
    out.insert(QStringLiteral("buttonBackground"), buttonBackground);
    out.insert(QStringLiteral("buttonBackgroundDisabled"), buttonBackgroundDisabled);
    out.insert(QStringLiteral("buttonLabel"), buttonLabel);
    out.insert(QStringLiteral("buttonLabelDisabled"), buttonLabelDisabled);
    out.insert(QStringLiteral("buttonOverlayPressed"), buttonOverlayPressed);
    out.insert(QStringLiteral("buttonOverlayHovered"), buttonOverlayHovered);
    out.insert(QStringLiteral("outlinedLabel"), outlinedLabel);
    out.insert(QStringLiteral("outlinedLabelDisabled"), outlinedLabelDisabled);
    out.insert(QStringLiteral("outlinedOutline"), outlinedOutline);
    out.insert(QStringLiteral("textButtonLabel"), textButtonLabel);
    out.insert(QStringLiteral("textButtonLabelDisabled"), textButtonLabelDisabled);
    out.insert(QStringLiteral("iconButton"), iconButton);
    out.insert(QStringLiteral("iconButtonDisabled"), iconButtonDisabled);
    out.insert(QStringLiteral("fieldOutline"), fieldOutline);
    out.insert(QStringLiteral("fieldOutlineFocused"), fieldOutlineFocused);
    out.insert(QStringLiteral("fieldOutlineError"), fieldOutlineError);
    out.insert(QStringLiteral("fieldAffixIcon"), fieldAffixIcon);
    out.insert(QStringLiteral("fieldLabel"), fieldLabel);
    out.insert(QStringLiteral("fieldFloatingLabel"), fieldFloatingLabel);
    out.insert(QStringLiteral("fieldHint"), fieldHint);
    out.insert(QStringLiteral("fieldError"), fieldError);
    out.insert(QStringLiteral("menuBackground"), menuBackground);
    out.insert(QStringLiteral("menuShadow"), menuShadow);
    out.insert(QStringLiteral("menuOutline"), menuOutline);
    out.insert(QStringLiteral("menuItemHover"), menuItemHover);
    out.insert(QStringLiteral("menuItemText"), menuItemText);
    out.insert(QStringLiteral("menuItemTextDisabled"), menuItemTextDisabled);
    out.insert(QStringLiteral("menuItemIcon"), menuItemIcon);
    out.insert(QStringLiteral("menuItemIconDisabled"), menuItemIconDisabled);
    out.insert(QStringLiteral("popupMenuBackground"), popupMenuBackground);
    out.insert(QStringLiteral("popupMenuText"), popupMenuText);
    out.insert(QStringLiteral("dropdownText"), dropdownText);
    out.insert(QStringLiteral("tabIndicator"), tabIndicator);
    out.insert(QStringLiteral("tabDivider"), tabDivider);
    out.insert(QStringLiteral("tabSelectedLabel"), tabSelectedLabel);
    out.insert(QStringLiteral("tabUnselectedLabel"), tabUnselectedLabel);
    out.insert(QStringLiteral("tabOverlay"), tabOverlay);
    out.insert(QStringLiteral("navBackground"), navBackground);
    out.insert(QStringLiteral("navIndicator"), navIndicator);
    out.insert(QStringLiteral("navIconSelected"), navIconSelected);
    out.insert(QStringLiteral("navIcon"), navIcon);
    out.insert(QStringLiteral("navLabelSelected"), navLabelSelected);
    out.insert(QStringLiteral("navLabel"), navLabel);
    out.insert(QStringLiteral("switchThumb"), switchThumb);
    out.insert(QStringLiteral("switchTrackOn"), switchTrackOn);
    out.insert(QStringLiteral("switchTrackOff"), switchTrackOff);
    out.insert(QStringLiteral("checkFill"), checkFill);
    out.insert(QStringLiteral("checkTick"), checkTick);
    out.insert(QStringLiteral("checkOutline"), checkOutline);
    out.insert(QStringLiteral("radioSelected"), radioSelected);
    out.insert(QStringLiteral("radioUnselected"), radioUnselected);
    out.insert(QStringLiteral("chipBackground"), chipBackground);
    out.insert(QStringLiteral("chipBackgroundDisabled"), chipBackgroundDisabled);
    out.insert(QStringLiteral("chipBackgroundSelected"), chipBackgroundSelected);
    out.insert(QStringLiteral("chipOutline"), chipOutline);
    out.insert(QStringLiteral("chipLabel"), chipLabel);
    out.insert(QStringLiteral("chipSecondaryLabel"), chipSecondaryLabel);
    out.insert(QStringLiteral("listText"), listText);
    out.insert(QStringLiteral("listIcon"), listIcon);
    out.insert(QStringLiteral("listSelectedContent"), listSelectedContent);
    out.insert(QStringLiteral("listSelectedRow"), listSelectedRow);
    out.insert(QStringLiteral("listSubtitle"), listSubtitle);
    out.insert(QStringLiteral("tooltipBackground"), tooltipBackground);
    out.insert(QStringLiteral("tooltipOutline"), tooltipOutline);
    out.insert(QStringLiteral("tooltipShadow"), tooltipShadow);
    out.insert(QStringLiteral("tooltipText"), tooltipText);
    out.insert(QStringLiteral("snackBarBackground"), snackBarBackground);
    out.insert(QStringLiteral("snackBarAction"), snackBarAction);
    out.insert(QStringLiteral("snackBarContent"), snackBarContent);
    out.insert(QStringLiteral("progress"), progress);
    out.insert(QStringLiteral("progressTrack"), progressTrack);
    out.insert(QStringLiteral("icon"), icon);
    out.insert(QStringLiteral("cursor"), cursor);
    out.insert(QStringLiteral("selectionHandle"), selectionHandle);
    out.insert(QStringLiteral("selectedTextBackground"), selectedTextBackground);
    return out;
}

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
