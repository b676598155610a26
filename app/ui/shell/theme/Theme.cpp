/*
 * Works out the brightness to show from the theme code and the system palette, and drives the
 * colours, tokens and fonts that follow from it. Changes of the code or of the system setting meet
 * in applyBrightness, which moves shown_ at once and lets the palette blend from from_ to to_, or
 * jump when animations are off. Tokens follow shown_, so they switch at the start of a blend
 * rather than with it. Fonts are built on request from the current text scale and, for body and
 * heading, the layout direction.
 */
#include "ui/shell/theme/Theme.h"

#include "i18n/LanguageChanges.h"
#include "i18n/Locales.h"
#include "storage/KeyValueStore.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vornak {
namespace {

// The match is exact and case-sensitive: "Dark" or an empty code becomes "system".
QString normalisedThemeCode(const QString& code) {
    if (code == QLatin1String("light") || code == QLatin1String("dark")) return code;
    return QStringLiteral("system");
}

// The result points into t, so it is valid only while t lives. An unknown name falls back to muted
// instead of null.
const TextStyle* kitStyleByName(const AppTextTheme& t, const QString& name) {
    static const QMap<QString, TextStyle AppTextTheme::*> names = {
        {QStringLiteral("heading1Large"), &AppTextTheme::heading1Large},
        {QStringLiteral("heading1"), &AppTextTheme::heading1},
        {QStringLiteral("heading2"), &AppTextTheme::heading2},
        {QStringLiteral("heading3"), &AppTextTheme::heading3},
        {QStringLiteral("heading4"), &AppTextTheme::heading4},
        {QStringLiteral("paragraph"), &AppTextTheme::paragraph},
        {QStringLiteral("blockquote"), &AppTextTheme::blockquote},
        {QStringLiteral("table"), &AppTextTheme::table},
        {QStringLiteral("list"), &AppTextTheme::list},
        {QStringLiteral("lead"), &AppTextTheme::lead},
        {QStringLiteral("large"), &AppTextTheme::large},
        {QStringLiteral("small"), &AppTextTheme::small},
        {QStringLiteral("muted"), &AppTextTheme::muted},
    };
    const auto it = names.find(name);
    return it == names.end() ? &t.muted : &(t.*(it.value()));
}

}  // namespace

Theme& Theme::instance() {
    static Theme* theme = new Theme();  // lives as long as the process
    return *theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = &instance();
    // Without this the QML engine could delete the shared object when it shuts down, leaving
    // instance() dangling.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

Theme::Theme() : palette_(new PaletteView(this)) {
    loadBrandFonts();
    // Must come before brightness() is called below, which reads it when the code is "system".
    systemDark_ = detectSystemDark();
    // The saved choice, once the preference file is known (asking earlier would make the store
    // remember an empty file).
    if (KeyValueStore::instance().filePath()) {
        const auto saved = KeyValueStore::instance().readText(QStringLiteral("themeCode"));
        // The first test covers a failed read, the second a key with no stored value; either way
        // themeCode_ keeps its initial value.
        if (saved && saved.value()) themeCode_ = normalisedThemeCode(*saved.value());
    }
    // The first palette is set directly, with no signal and no blend; from_ stays null until the
    // first switch.
    shown_ = brightness();
    to_ = ThemeProviders::fromTheme(shown_);
    palette_->set(to_->palette());
    animation_.setDuration(kSwitchMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(QEasingCurve::Linear);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each tick mixes the two fixed end points anew, so rounding does not build up from step
        // to step.
        if (from_ && to_) palette_->set(from_->lerp(to_.get(), v.toReal())->palette());
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] { palette_->set(to_->palette()); });
    // Qt 6.4 has no colour-scheme hint: the platform palette's window colour tells light from dark,
    // and a palette change of the application says the system theme may have changed.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &Theme::languageChanged);
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees events bound for other objects too, hence the check
    // on watched. The event itself is passed on.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        setSystemDark(detectSystemDark());
    return QObject::eventFilter(watched, event);
}

bool Theme::detectSystemDark() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Lightness runs from 0 to 255: a window colour of #202020 gives 32 and counts as dark,
    // #f0f0f0 gives 240 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void Theme::setThemeCode(const QString& code) {
    const QString normalised = normalisedThemeCode(code);
    if (normalised == themeCode_) return;
    themeCode_ = normalised;
    // Sent even if the colours stay: going from "system" to "dark" on a dark system changes the
    // code, but applyBrightness then returns early.
    emit themeCodeChanged();
    applyBrightness(animationsEnabled_);
}

void Theme::loadSavedTheme() {
    const auto saved = KeyValueStore::instance().readText(QStringLiteral("themeCode"));
    // A failed read or a missing value selects "system", replacing whatever code was in force.
    setThemeCode(saved && saved.value() ? *saved.value() : QStringLiteral("system"));
}

void Theme::setSystemDark(bool dark) {
    if (dark == systemDark_) return;
    systemDark_ = dark;
    emit systemDarkChanged();
    // Has no visible effect while the code is "light" or "dark", since brightness() then ignores
    // the system value.
    applyBrightness(animationsEnabled_);
}

Brightness Theme::brightness() const {
    if (themeCode_ == QLatin1String("light")) return Brightness::light;
    if (themeCode_ == QLatin1String("dark")) return Brightness::dark;
    return systemDark_ ? Brightness::dark : Brightness::light;
}

TokensView* Theme::tokens() const {
    const TokensPtr tokens = themeTokensFor(shown_);
    // One view is kept per token object, so repeated calls with the same tokens return the same
    // pointer. Theme is the parent and deletes the views.
    TokensView*& view = views_[tokens.get()];
    if (!view) view = new TokensView(tokens, const_cast<Theme*>(this));
    return view;
}

void Theme::applyBrightness(bool animate) {
    const Brightness next = brightness();
    // Compares with the target, not the colours on screen: a second request for dark during a
    // blend to dark leaves the blend running.
    if (next == shown_) return;
    shown_ = next;
    // The palette starts from whatever is shown now, so a change during a running animation
    // turns around smoothly instead of jumping.
    from_ = std::make_shared<const ThemeProviders>(std::make_shared<const ThemePalette>(palette_->value()));
    to_ = ThemeProviders::fromTheme(next);
    // start() does nothing on a running animation, so it must be stopped first for the new blend
    // to begin at 0. shown_ and both end points are already new when brightnessChanged is sent,
    // while palette_ still holds the old colours.
    animation_.stop();
    emit brightnessChanged();
    if (animate) animation_.start();
    else palette_->set(to_->palette());
}

void Theme::finishAnimation() {
    if (!animating()) return;
    animation_.stop();
    // Stopping midway does not emit finished, so the final palette has to be set here.
    palette_->set(to_->palette());
}

QString Theme::languageCode() const { return languageCodeText(effectiveLanguage()); }

int Theme::layoutDirection() const { return isRightToLeft(currentUiLocale()) ? Qt::RightToLeft : Qt::LeftToRight; }

void Theme::setTextScale(qreal scale) {
    // Zero and negative scales are ignored, and so is a change too small for qFuzzyCompare to tell
    // apart.
    if (scale <= 0 || qFuzzyCompare(scale, textScale_)) return;
    textScale_ = scale;
    emit textScaleChanged();
}

void Theme::setAnimationsEnabled(bool on) {
    if (on == animationsEnabled_) return;
    animationsEnabled_ = on;
    // A running blend lands on its target before listeners hear of the change; turning animations
    // on leaves the palette alone.
    if (!on) finishAnimation();
    emit animationsEnabledChanged();
}

QFont Theme::body(qreal size, int weight, qreal letterSpacing) const {
    // A weight of 0 or less means none was asked for, and textStyleCjk gets nullopt.
    return textStyleCjk(size, std::nullopt, weight > 0 ? std::optional<int>(weight) : std::nullopt,
                        letterSpacingFor(letterSpacing, static_cast<Qt::LayoutDirection>(layoutDirection())))
        .toFont(textScale_);
}

QFont Theme::heading(qreal size, qreal letterSpacing) const {
    return headingTextStyle(size, std::nullopt,
                            letterSpacingFor(letterSpacing, static_cast<Qt::LayoutDirection>(layoutDirection())))
        .toFont(textScale_);
}

QFont Theme::wordmark(qreal size, qreal letterSpacing) const {
    // The spacing is passed on as given, unlike in heading(), where it first goes through
    // letterSpacingFor with the layout direction.
    return headingTextStyle(size, std::nullopt, letterSpacing).toFont(textScale_);
}

QFont Theme::mono() const { return monoTextStyle().toFont(textScale_); }

QFont Theme::kit(const QString& name, int weight) const {
    // Works on a copy, so the weight override does not reach the shared text theme.
    TextStyle s = *kitStyleByName(appTextTheme(), name);
    if (weight > 0) s.weight = weight;
    return s.toFont(textScale_);
}

qreal Theme::kitLineHeight(const QString& name) const {
    // A style without a line height counts as 1.0.
    return kitStyleByName(appTextTheme(), name)->lineHeight.value_or(1.0);
}

// Qt Quick's software renderer does not run shader effects, so only that one answers false.
bool Theme::shadersAsked() const { return QQuickWindow::graphicsApi() != QSGRendererInterface::Software; }

}  // namespace vornak
