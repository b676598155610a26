#pragma once
// What the settings pages take from the composition root: the desktop start-up holder and the
// tunnel restart of the split-tunnel page.
namespace vornak {

void installSettingsScreens();

}  // namespace vornak
