#pragma once
// Carrying out a reconnect the mobile network mode asked for: at once when no command runs, else
// held until the command ends and then only when the tunnel stands on an entry of the wrong kind.
#include "health/choice/DeferredHint.h"

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeController;
struct HomeHooks;

QCoro::Task<> runMove(HomeController& home, MeteredMoveRequest move);
// After each knob command; failures are swallowed.
QCoro::Task<> moveMeteredAfterConnect(HomeController& home);

// Puts the held move into `hooks`, keeping what was installed before: every controller gets its own
// holder (a move held for one home screen must not outlive it), checked after each knob command and
// emptied by a person's stop.
void addHeldMoveHooks(HomeHooks& hooks);

}  // namespace vornak
