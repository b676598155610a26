#pragma once
// The main shell's decisions: which layout a width gets, what a tab press does to the branches,
// what a back request does at a branch root, the More entry's accessible label and where the home
// hero's centre lies beside the sidebar.
#include "i18n/UiStrings.h"

#include <QString>
#include <optional>

namespace vornak {

enum class ShellTab { home = 0, countries = 1, plan = 2, more = 3 };

inline constexpr qreal kShellSidebarFrom = 700;
inline constexpr qreal kShellSidebarWidth = 248;

bool shellUsesSidebar(qreal width);

// A name outside the four tabs counts as More.
int shellTabIndex(const QString& tabName);

// What a tab press does: the current tab goes back to its root page, another shows as it was left.
enum class TabSwitch { resetBranch, showBranch };
TabSwitch selectTab(int currentIndex, int tappedIndex);

// A back request at the root of the current branch (nested pages were closed before). "Leave the
// app" would quit a desktop program the user only meant to put away, so it hides the window.
enum class ShellBack { closeTip, goHome, hideWindow };
ShellBack shellBackAtRoot(int currentIndex, bool tipShowing);

// The label, or the label, ", " and the unread message once the count is 1 or more.
QString shellTabAccessibleLabel(const QString& label, qint64 unread, const UiStrings& strings);
QString shellTabLabel(int index, const UiStrings& strings);

// The More entry: a count hides the update dot.
bool shellShowsUpdateDot(qint64 unread, bool updateAvailable);

// The tab whose path is the location or begins it followed by "/", "/home" when none is: the
// secondary pages ("desktop-settings", "routing", ...) open under it.
QString currentTabPath(const QString& location);
// The secondary page's path under the current tab: "/more/routing" from "/more/advanced".
QString underCurrentTab(const QString& location, const QString& page);

// The home hero's horizontal centre in shell coordinates; none while the content is below 800 wide.
// `sidebarInset` is the window inset on the sidebar's side, `leftInset` the window's left inset.
std::optional<qreal> sidebarHeroCentreX(qreal shellWidth, qreal sidebarInset, qreal leftInset, bool rightToLeft);

}  // namespace vornak
