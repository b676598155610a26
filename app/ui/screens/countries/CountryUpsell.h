#pragma once
// The countries the repair sheet's free-plan offer counts and shows, from the same list the
// countries screen builds.
#include "ui/screens/countries/ServerListBuilder.h"
#include "ui/screens/home/RepairViewRules.h"

namespace vornak {

class UiStrings;

// Every country of the list (no automatic item) with its plan label when locked-only, and how
// many countries the locked servers alone would form.
FreeUpsellInput upsellInputOf(const ServerListSnapshot& snapshot, NetworkMode mode, NetworkKind kind,
                              const UiStrings& strings);

}  // namespace vornak
