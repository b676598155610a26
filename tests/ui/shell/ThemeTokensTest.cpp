// Colour tokens, the look's text form, chip colours, the photo switch, memoisation and the
// palette interpolation.
#include "ui/shell/theme/ThemePalette.h"
#include "ui/shell/theme/ThemeTokens.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString hex(const QColor& c) { return c.alpha() == 255 ? c.name(QColor::HexRgb).toUpper() : c.name(QColor::HexArgb).toUpper(); }

// Restores the default look after a test that overrides it.
struct LookScope {
    explicit LookScope(VnLook look) { setLookOverride(look); }
    ~LookScope() { setLookOverride(std::nullopt); }
};

}  // namespace

TEST(ThemeTokens, DefaultLookTokenValuesInBothBrightnesses) {
    struct Case {
        const char* field;
        QColor ThemeTokens::*member;
        const char* dark;
        const char* light;
    };
    const Case cases[] = {
        {"background", &ThemeTokens::background, "#0B0C0D", "#F7F5F1"},
        {"surface", &ThemeTokens::surface, "#131416", "#FFFFFF"},
        {"surfaceRaised", &ThemeTokens::surfaceRaised, "#1A1C1F", "#F2EFE9"},
        {"fillSubtle", &ThemeTokens::fillSubtle, "#0DFFFFFF", "#F2EFE9"},
        {"border", &ThemeTokens::border, "#17FFFFFF", "#1A1C1B19"},
        {"borderStrong", &ThemeTokens::borderStrong, "#24FFFFFF", "#291C1B19"},
        {"primaryText", &ThemeTokens::primaryText, "#EDEEF0", "#1C1B19"},
        {"secondaryText", &ThemeTokens::secondaryText, "#A3A8AF", "#5F5C56"},
        {"tertiaryText", &ThemeTokens::tertiaryText, "#80858C", "#6C6861"},
        {"barBackground", &ThemeTokens::barBackground, "#F00D0E10", "#F2FFFFFF"},
        {"scrim", &ThemeTokens::scrim, "#B8050607", "#8C1C1B19"},
        {"success", &ThemeTokens::success, "#3DD68C", "#0C7343"},
        {"warningSoft", &ThemeTokens::warningSoft, "#21E0B04A", "#1FC98A00"},
        {"danger", &ThemeTokens::danger, "#F06A6A", "#B83A34"},
        {"accent", &ThemeTokens::accent, "#C9430A", "#C9430A"},
        {"accentText", &ThemeTokens::accentText, "#FF7A3D", "#C2410A"},
        {"accentSoft", &ThemeTokens::accentSoft, "#21FF6A2B", "#14E14E0A"},
        {"accentEdge", &ThemeTokens::accentEdge, "#7AFF6A2B", "#66E14E0A"},
        {"knobThumb", &ThemeTokens::knobThumb, "#1E2126", "#FFFFFF"},
        {"knobIconOn", &ThemeTokens::knobIconOn, "#0B0C0D", "#FFFFFF"},
    };
    const TokensPtr dark = themeTokensFor(Brightness::dark);
    const TokensPtr light = themeTokensFor(Brightness::light);
    EXPECT_EQ(dark->brightness, Brightness::dark);
    EXPECT_EQ(light->brightness, Brightness::light);
    for (const Case& c : cases) {
        EXPECT_EQ(hex((*dark).*c.member), QLatin1String(c.dark)) << c.field << " (dark)";
        EXPECT_EQ(hex((*light).*c.member), QLatin1String(c.light)) << c.field << " (light)";
    }
    EXPECT_EQ(dark->heroImage, QStringLiteral("assets/kelvo-hero-wide.png"));
    EXPECT_EQ(dark->heroPhoto, QStringLiteral("assets/west-hat-01.jpg"));
    EXPECT_DOUBLE_EQ(dark->heroOpacity, 0.9);
    EXPECT_EQ(light->heroImage, QStringLiteral("assets/kelvo-11.png"));
    EXPECT_EQ(light->heroPhoto, QStringLiteral("assets/west-rider-01.jpg"));
    EXPECT_DOUBLE_EQ(light->heroOpacity, 0.72);
    ASSERT_EQ(dark->elevationShadows.size(), 1);
    EXPECT_EQ(dark->elevationShadows[0], (BoxShadow{QColor::fromString("#8C000000"), 0, 18, 44, 0}));
    ASSERT_EQ(light->titleShadows.size(), 1);
    EXPECT_EQ(light->titleShadows[0], (TextShadow{QColor::fromString("#BFF7F5F1"), 0, 1, 14}));
}

// A focus ring must show on every control it can surround and on every page colour under it, in
// both looks: the accent ring where that stands out at least 3:1, another where it does not (the
// accent-filled buttons).
TEST(ThemeTokens, FocusRingStandsOutFromEveryControlAndPage) {
    EXPECT_NEAR(contrastRatio(QColor(Qt::black), QColor(Qt::white)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    EXPECT_EQ(compositeOver(QColor("#80FFFFFF"), QColor(Qt::black)).name(), QStringLiteral("#808080"));
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const ThemeTokens& t = *themeTokensFor(brightness);
        const struct {
            const char* control;
            QColor fill;
        } controls[] = {
            {"no fill of its own (icon, row, link)", QColor(Qt::transparent)},
            {"accent button", t.accent},
            {"caption button plate", t.fillSubtle},
            {"switch when off", t.borderStrong},
            {"card", t.surface},
        };
        for (const auto& c : controls) {
            const QColor ring = t.focusRingOn(c.fill);
            for (const QColor& page : t.pageColors()) {
                EXPECT_GE(contrastRatio(ring, page), 3.0) << c.control << " on " << page.name().toStdString();
                EXPECT_GE(contrastRatio(ring, compositeOver(c.fill, page)), 3.0) << c.control;
            }
        }
        EXPECT_EQ(t.focusRingOn(Qt::transparent), t.accentText) << "the accent ring wherever it shows";
    }
}

TEST(ThemeTokens, HeroListsHaveOneLengthPerSurface) {
    for (VnSurface s : {VnSurface::graphite, VnSurface::porcelain, VnSurface::slate, VnSurface::frost}) {
        const SurfacePalette& p = surfacePalette(s);
        EXPECT_EQ(p.heroFadeOpacities.size(), p.heroFadeStops.size()) << memberName(s).toStdString();
        EXPECT_EQ(p.heroFadeStops.size(), isLightSurface(s) ? 7 : 6) << memberName(s).toStdString();
    }
}

TEST(ThemeTokens, TextFormsOfTheLookAndItsEnumerations) {
    EXPECT_EQ(VnLook{}.toString(), QStringLiteral("VnLook(graphite/porcelain, orange, brand, photo: true)"));
    EXPECT_EQ((VnLook{VnSurface::slate, VnSurface::frost, VnAccentHue::violet, VnFace::system, false}).toString(),
              QStringLiteral("VnLook(slate/frost, violet, system, photo: false)"));
    EXPECT_EQ(toString(VnSurface::graphite), QStringLiteral("VnSurface.graphite"));
    EXPECT_EQ(toString(VnChipTone::selected), QStringLiteral("VnChipTone.selected"));
    EXPECT_EQ(toString(VnOrbState::unverified), QStringLiteral("VnOrbState.unverified"));
    EXPECT_EQ(toString(VnProgressTone::danger), QStringLiteral("VnProgressTone.danger"));
    EXPECT_EQ(VnLook{}, currentLook());
    EXPECT_NE(VnLook{}, (VnLook{VnSurface::graphite, VnSurface::porcelain, VnAccentHue::orange, VnFace::brand, false}));
}

TEST(ThemeTokens, ChipColoursPerTone) {
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        const ThemeTokens& t = *themeTokensFor(b);
        EXPECT_EQ(t.chipColors(VnChipTone::ok), (ChipColors{t.successSoft, std::nullopt, t.success}));
        EXPECT_EQ(t.chipColors(VnChipTone::warn), (ChipColors{t.warningSoft, std::nullopt, t.warning}));
        EXPECT_EQ(t.chipColors(VnChipTone::pro), (ChipColors{t.warningSoft, std::nullopt, t.warning}));
        EXPECT_EQ(t.chipColors(VnChipTone::neutral), (ChipColors{t.fillSubtle, t.border, t.secondaryText}));
        EXPECT_EQ(t.chipColors(VnChipTone::selected), (ChipColors{t.accentSoft, t.accentEdge, t.accentText}));
        EXPECT_EQ(t.progressColor(VnProgressTone::accent), t.accentText);
        EXPECT_EQ(t.progressColor(VnProgressTone::success), t.success);
        EXPECT_EQ(t.progressColor(VnProgressTone::warning), t.warning);
        EXPECT_EQ(t.progressColor(VnProgressTone::danger), t.danger);
    }
}

TEST(ThemeTokens, PhotoOffClearsOnlyTheHeroFields) {
    for (VnSurface s : {VnSurface::graphite, VnSurface::porcelain, VnSurface::slate, VnSurface::frost}) {
        ThemeTokens on = ThemeTokens::build(s, VnAccentHue::blue, true);
        const ThemeTokens off = ThemeTokens::build(s, VnAccentHue::blue, false);
        EXPECT_EQ(off.heroImage, QString());
        EXPECT_EQ(off.heroPhoto, QString());
        EXPECT_EQ(off.heroOpacity, 0);
        on.heroImage.clear();
        on.heroPhoto.clear();
        on.heroOpacity = 0;
        EXPECT_EQ(on, off) << memberName(s).toStdString();
    }
    LookScope scope({VnSurface::graphite, VnSurface::porcelain, VnAccentHue::orange, VnFace::brand, false});
    EXPECT_EQ(themeTokensFor(Brightness::dark)->heroPhoto, QString());
}

TEST(ThemeTokens, BrightnessFollowsTheSurfaceNotTheRequest) {
    LookScope scope({VnSurface::porcelain, VnSurface::frost, VnAccentHue::orange, VnFace::brand, true});
    const TokensPtr dark = themeTokensFor(Brightness::dark);
    EXPECT_EQ(dark->brightness, Brightness::light);
    EXPECT_EQ(hex(dark->background), QStringLiteral("#F7F5F1"));
    EXPECT_EQ(hex(dark->accentText), QStringLiteral("#C2410A"));  // the light-surface accent palette
    EXPECT_EQ(hex(themeTokensFor(Brightness::light)->background), QStringLiteral("#F2F4F7"));
}

TEST(ThemeTokens, AccentPalettesByHueAndSurfaceKind) {
    LookScope scope({VnSurface::slate, VnSurface::frost, VnAccentHue::violet, VnFace::brand, true});
    EXPECT_EQ(hex(themeTokensFor(Brightness::dark)->accentText), QStringLiteral("#A78BFF"));
    EXPECT_EQ(hex(themeTokensFor(Brightness::light)->accentText), QStringLiteral("#5A3BC9"));
    EXPECT_EQ(hex(themeTokensFor(Brightness::light)->accent), QStringLiteral("#6A47DB"));
}

TEST(ThemeTokens, SameInputsGiveTheSameObjects) {
    EXPECT_EQ(themeTokensFor(Brightness::dark).get(), themeTokensFor(Brightness::dark).get());
    EXPECT_NE(themeTokensFor(Brightness::dark).get(), themeTokensFor(Brightness::light).get());
    EXPECT_EQ(ThemePalette::fromTheme(Brightness::light).get(), ThemePalette::fromTheme(Brightness::light).get());
    EXPECT_EQ(ThemeProviders::fromTheme(Brightness::dark).get(), ThemeProviders::fromTheme(Brightness::dark).get());
    // Another look with the same light surface shares the light palette.
    const PalettePtr before = ThemePalette::fromTheme(Brightness::light);
    LookScope scope({VnSurface::slate, VnSurface::porcelain, VnAccentHue::orange, VnFace::brand, true});
    EXPECT_EQ(ThemePalette::fromTheme(Brightness::light).get(), before.get());
}

TEST(ThemeTokens, EqualityAndHashSeeEveryField) {
    const ThemeTokens a = ThemeTokens::build(VnSurface::graphite, VnAccentHue::orange, true);
    ThemeTokens b = a;
    EXPECT_EQ(qHash(a), qHash(b));
    b.heroFadeStops[2] = 0.45;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    ThemePalette p = ThemePalette::derive(a), q = p;
    EXPECT_EQ(qHash(p), qHash(q));
    q.barrier = Qt::red;
    EXPECT_FALSE(p == q);
    EXPECT_NE(qHash(p), qHash(q));
}

TEST(ThemePalette, DerivedFromTokens) {
    const ThemeTokens& t = *themeTokensFor(Brightness::dark);
    const ThemePalette& p = *ThemePalette::fromTheme(Brightness::dark);
    EXPECT_EQ(p.background, t.background);
    EXPECT_EQ(p.foreground, t.primaryText);
    EXPECT_EQ(p.popover, t.surfaceOverlay);
    EXPECT_EQ(p.primary, t.accent);
    EXPECT_EQ(p.primaryForeground, QColor(Qt::white));
    EXPECT_EQ(p.muted, t.surfaceRaised);
    EXPECT_EQ(p.mutedForeground, t.secondaryText);
    EXPECT_EQ(p.accentFill, t.accentSoft);
    EXPECT_EQ(p.accentForeground, t.accentText);
    EXPECT_EQ(p.destructiveForeground, QColor(Qt::white));
    EXPECT_EQ(p.input, t.borderStrong);
    EXPECT_EQ(p.ring, t.accentEdge);
    EXPECT_EQ(p.navBackground, t.barBackground);
    EXPECT_EQ(p.navIndicator, t.fillSubtle);
    EXPECT_EQ(p.tertiaryContainer, t.successSoft);
    EXPECT_EQ(p.restartingText, t.warning);
    EXPECT_EQ(p.errorContainer, t.dangerSoft);
    EXPECT_EQ(p.chart5, t.accentText);
    EXPECT_EQ(p.barrier, t.scrim);
}

TEST(ThemeProviders, LerpEndsAndOtherKinds) {
    const ProvidersPtr light = ThemeProviders::fromTheme(Brightness::light);
    const ProvidersPtr dark = ThemeProviders::fromTheme(Brightness::dark);
    EXPECT_EQ(light->lerp(nullptr, 0.5).get(), light.get());
    EXPECT_EQ(light->lerp(dark.get(), 0.0)->palette(), light->palette());
    EXPECT_EQ(light->lerp(dark.get(), 1.0)->palette(), dark->palette());
    const QColor mid = light->lerp(dark.get(), 0.5)->palette().background;
    // #F7F5F1 and #0B0C0D meet half way, channel by channel.
    EXPECT_NEAR(mid.red(), (0xF7 + 0x0B) / 2, 1);
    EXPECT_NEAR(mid.green(), (0xF5 + 0x0C) / 2, 1);
    EXPECT_NEAR(mid.blue(), (0xF1 + 0x0D) / 2, 1);
    // Opacity moves too: fillSubtle is opaque in light and 5 % white in dark.
    const QColor fill = light->lerp(dark.get(), 0.5)->palette().navIndicator;
    EXPECT_NEAR(fill.alpha(), (255 + 0x0D) / 2, 1);
}
