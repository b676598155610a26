#pragma once
// The two theme objects built from the palette: the toolkit theme that standard controls read,
// and the component kit's theme (its twenty-role colour scheme, custom colours and text theme).
#include "ui/shell/theme/ThemePalette.h"
#include "ui/shell/theme/Typography.h"

#include <QMap>
#include <QPalette>
#include <memory>

namespace vornak {

struct ToolkitColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor primaryFixed, onPrimaryFixed, primaryFixedDim, onPrimaryFixedVariant;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor secondaryFixed, onSecondaryFixed, secondaryFixedDim, onSecondaryFixedVariant;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor onSurfaceVariant, outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary,
        surfaceTint;
};

// The toolkit's text roles.
struct ToolkitTextTheme {
    TextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall, titleLarge,
        titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
};

struct ToolkitTheme {
    Brightness brightness = Brightness::dark;
    std::optional<QString> fontFamily;  // "Onest", or none for the system face
    ToolkitColorScheme colorScheme;
    ToolkitTextTheme textTheme;
    QColor scaffoldBackground, canvas, disabled, focus, hover, highlight;
    QColor snackBarBackground, snackBarAction;
    ProvidersPtr providers;

    // The same colours as a QPalette, for the standard Qt Quick controls.
    QPalette qtPalette() const;
};

struct KitColorScheme {
    // The twenty roles in the kit's order: background, foreground, card, card foreground, popover,
    // popover foreground, primary, primary foreground, secondary, secondary foreground, muted, muted
    // foreground, accent, accent foreground, destructive, destructive foreground, border, input, ring,
    // selection.
    std::array<QColor, 20> roles;
    // "chart1".."chart5", "running", "runningText", "restarting", "restartingText".
    QMap<QString, QColor> custom;
    bool operator==(const KitColorScheme&) const = default;
};

struct KitTheme {
    Brightness brightness = Brightness::dark;
    KitColorScheme colorScheme;
    AppTextTheme textTheme;
};

using ToolkitThemePtr = std::shared_ptr<const ToolkitTheme>;
using KitThemePtr = std::shared_ptr<const KitTheme>;

// Memoised: asking twice gives the same object.
ToolkitThemePtr appThemeFor(Brightness brightness);
KitThemePtr kitThemeFor(Brightness brightness);
KitColorScheme kitColorScheme(Brightness brightness);

}  // namespace vornak
