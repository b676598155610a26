#pragma once
// Joins the session's entries part and the foreign-subscription service to the services above
// them: the VPN service (its state, stop and guarded replacement of an entry), the app state
// store, the sign-out data clean-up and the app log.
#include <QtGlobal>

namespace vornak {

// Once per process, before the first session load.
void installSessionEntries();

}  // namespace vornak
