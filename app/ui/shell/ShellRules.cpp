#include "ui/shell/ShellRules.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vornak {

bool shellUsesSidebar(qreal width) { return width >= kShellSidebarFrom; }

int shellTabIndex(const QString& tabName) {
    if (tabName == QLatin1String("home")) return 0;
    if (tabName == QLatin1String("countries")) return 1;
    if (tabName == QLatin1String("plan")) return 2;
    return 3;
}

TabSwitch selectTab(int currentIndex, int tappedIndex) {
    return currentIndex == tappedIndex ? TabSwitch::resetBranch : TabSwitch::showBranch;
}

ShellBack shellBackAtRoot(int currentIndex, bool tipShowing) {
    if (tipShowing) return ShellBack::closeTip;
    if (currentIndex == static_cast<int>(ShellTab::home)) return ShellBack::hideWindow;
    return ShellBack::goHome;
}

QString shellTabAccessibleLabel(const QString& label, qint64 unread, const UiStrings& strings) {
    if (unread < 1) return label;
    return label + QStringLiteral(", ") + strings.unreadCount(static_cast<int>(std::min<qint64>(unread, INT_MAX)));
}

QString shellTabLabel(int index, const UiStrings& strings) {
    switch (index) {
        case 0:
            return strings.homeTab();
        case 1:
            return strings.countriesTitle();
        case 2:
            return strings.planLabel();
        default:
            return strings.moreLabel();
    }
}

bool shellShowsUpdateDot(qint64 unread, bool updateAvailable) { return unread < 1 && updateAvailable; }

std::optional<qreal> sidebarHeroCentreX(qreal shellWidth, qreal sidebarInset, qreal leftInset, bool rightToLeft) {
    const qreal content = shellWidth - (kShellSidebarWidth + sidebarInset);
    if (std::isnan(content) || content < 800) return std::nullopt;
    const qreal half = (content - 380) / 2;
    if (rightToLeft) return 380 + half;
    return kShellSidebarWidth + leftInset + half;
}

QString currentTabPath(const QString& location) {
    for (const char* tab : {"/home", "/countries", "/plan", "/more"}) {
        const QString path = QString::fromLatin1(tab);
        if (location == path || location.startsWith(path + QLatin1Char('/'))) return path;
    }
    return QStringLiteral("/home");
}

QString underCurrentTab(const QString& location, const QString& page) {
    return currentTabPath(location) + QLatin1Char('/') + page;
}

}  // namespace vornak
