#pragma once
// The two theme objects built from the palette: the toolkit theme that standard controls read,
// and the component kit's theme (its twenty-role colour scheme, custom colours and text theme).
#include "ui/shell/theme/ThemePalette.h"
#include "ui/shell/theme/Typography.h"

#include <QMap>
#include <QPalette>
#include <QVariantMap>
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

// The colours of the standard controls (app bar, sheets, cards, dialogs, buttons, fields, menus,
// tabs, navigation, switches, check boxes, radio buttons, chips, list rows, tooltips, snack bars,
// progress indicators, icons and text selection). Shapes are shared: corner radius 8, buttons at
// least 40 by 40, 1-px outlines.
struct ControlStyles {
    static constexpr qreal kRadius = 8;
    static constexpr qreal kMinButtonSize = 40;
    static constexpr qreal kAppBarTitleSpacing = 20;
    static constexpr qreal kRaisedElevationPressed = 6, kRaisedElevationHovered = 2, kRaisedElevationFocused = 2;
    static constexpr qreal kMenuElevation = 6;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor appBarBorder;
    QColor sheetBackground;
    QColor sheetBarrier;
    QColor cardBackground;
    QColor cardShadow;
    QColor cardOutline;
    QColor dialogBackground;
    QColor dialogBarrier;
    QColor dialogOutline;
    QColor dialogTitle;
    QColor dialogContent;
    QColor divider;
    QColor buttonBackground;
    QColor buttonBackgroundDisabled;
    QColor buttonLabel;
    QColor buttonLabelDisabled;
    QColor buttonOverlayPressed;
    QColor buttonOverlayHovered;
    QColor outlinedLabel;
    QColor outlinedLabelDisabled;
    QColor outlinedOutline;
    QColor textButtonLabel;
    QColor textButtonLabelDisabled;
    QColor iconButton;
    QColor iconButtonDisabled;
    QColor fieldOutline;
    QColor fieldOutlineFocused;
    QColor fieldOutlineError;
    QColor fieldAffixIcon;
    QColor fieldLabel;
    QColor fieldFloatingLabel;
    QColor fieldHint;
    QColor fieldError;
    QColor menuBackground;
    QColor menuShadow;
    QColor menuOutline;
    QColor menuItemHover;
    QColor menuItemText;
    QColor menuItemTextDisabled;
    QColor menuItemIcon;
    QColor menuItemIconDisabled;
    QColor popupMenuBackground;
    QColor popupMenuText;
    QColor dropdownText;
    QColor tabIndicator;
    QColor tabDivider;
    QColor tabSelectedLabel;
    QColor tabUnselectedLabel;
    QColor tabOverlay;
    QColor navBackground;
    QColor navIndicator;
    QColor navIconSelected;
    QColor navIcon;
    QColor navLabelSelected;
    QColor navLabel;
    QColor switchThumb;
    QColor switchTrackOn;
    QColor switchTrackOff;
    QColor checkFill;
    QColor checkTick;
    QColor checkOutline;
    QColor radioSelected;
    QColor radioUnselected;
    QColor chipBackground;
    QColor chipBackgroundDisabled;
    QColor chipBackgroundSelected;
    QColor chipOutline;
    QColor chipLabel;
    QColor chipSecondaryLabel;
    QColor listText;
    QColor listIcon;
    QColor listSelectedContent;
    QColor listSelectedRow;
    QColor listSubtitle;
    QColor tooltipBackground;
    QColor tooltipOutline;
    QColor tooltipShadow;
    QColor tooltipText;
    QColor snackBarBackground;
    QColor snackBarAction;
    QColor snackBarContent;
    QColor progress;
    QColor progressTrack;
    QColor icon;
    QColor cursor;
    QColor selectionHandle;
    QColor selectedTextBackground;

    // Every colour by its field name, for QML.
    QVariantMap toVariantMap() const;
};

struct ToolkitTheme {
    Brightness brightness = Brightness::dark;
    std::optional<QString> fontFamily;  // "Onest", or none for the system face
    ToolkitColorScheme colorScheme;
    ToolkitTextTheme textTheme;
    QColor scaffoldBackground, canvas, disabled, focus, hover, highlight;
    QColor snackBarBackground, snackBarAction;
    ControlStyles controls;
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
