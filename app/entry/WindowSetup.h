#pragma once
// The main window's options at launch, the theme background and the hero image launch counter.
#include "entry/StartupSeams.h"
#include "storage/Preferences.h"

#include <QColor>
#include <QSizeF>
#include <optional>

namespace vornak {

// The display the window opens on: physical size in pixels and device pixel ratio.
struct DisplayInfo {
    QSizeF physicalSize;
    qreal devicePixelRatio = 1.0;
};

// 460 by 880 logical pixels, capped at 90% of the display's logical width and 86% of its height;
// the default when there is no display or its ratio is not positive. Not rounded.
QSizeF initialWindowSize(const std::optional<DisplayInfo>& display);
// The primary screen of the running application, when there is one.
std::optional<DisplayInfo> currentDisplayInfo();

// The saved theme (system when absent, unknown or unreadable) decides the brightness; `system`
// follows `platformDark`. The colour is the appearance's background for that brightness.
QColor windowBackgroundColor(Preferences& prefs, bool platformDark, const AppearanceFacts& appearance);
// Whether the platform reports a dark appearance.
bool platformPrefersDark();

struct WindowOptions {
    QSizeF size;
    bool centred = true;
    QSizeF minimumSize{400, 560};
    QColor background;
    bool titleBarHidden = true;
};

// Counts this launch for the hero image rotation when the appearance has hero images: reads
// vnHeroRotation (0 when absent), keeps the value plus one in memory and writes it back. Failures
// are ignored (the previous in-memory number stays).
void countHeroLaunch(Preferences& prefs, bool heroImagesEnabled);
// The current launch number for the hero image picker (0 before the first count).
qint64 currentHeroLaunch();

}  // namespace vornak
