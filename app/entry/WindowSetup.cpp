#include "entry/WindowSetup.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace vornak {
namespace {
constexpr qreal kDefaultWidth = 460;
constexpr qreal kDefaultHeight = 880;
qint64 g_heroLaunch = 0;
}  // namespace

QSizeF initialWindowSize(const std::optional<DisplayInfo>& display) {
    if (!display || display->devicePixelRatio <= 0) return {kDefaultWidth, kDefaultHeight};
    const QSizeF logical = display->physicalSize / display->devicePixelRatio;
    return {std::min(kDefaultWidth, logical.width() * 0.9), std::min(kDefaultHeight, logical.height() * 0.86)};
}

std::optional<DisplayInfo> currentDisplayInfo() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const qreal ratio = screen->devicePixelRatio();
    return DisplayInfo{QSizeF(screen->size()) * ratio, ratio};
}

QColor windowBackgroundColor(Preferences& prefs, bool platformDark, const AppearanceFacts& appearance) {
    const ThemeCode theme = prefs.themeCode().valueOr(ThemeCode::system);
    const bool dark = theme == ThemeCode::dark || (theme == ThemeCode::system && platformDark);
    return dark ? appearance.darkBackground : appearance.lightBackground;
}

bool platformPrefersDark() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Qt 6.4 has no colour-scheme query; a dark system palette has a dark window colour.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void countHeroLaunch(Preferences& prefs, bool heroImagesEnabled) {
    if (!heroImagesEnabled) return;
    auto stored = prefs.read(prefkeys::vnHeroRotation);
    if (!stored) return;
    g_heroLaunch = *stored + 1;
    prefs.write(prefkeys::vnHeroRotation, g_heroLaunch);
}

qint64 currentHeroLaunch() { return g_heroLaunch; }

}  // namespace vornak
