#pragma once
// The process-wide screen hook: opens a screen by its name. It stays unset until the normal start
// has built everything up to the root application object; callers that find it unset treat the
// router as not ready and do nothing.
#include <QString>
#include <functional>

namespace vornak {

using OpenScreenFn = std::function<void(const QString& screenName)>;

// The route table registers how screens are opened; the normal start installs it as the hook.
void setScreenOpener(OpenScreenFn opener);
const OpenScreenFn& screenOpener();

// The hook itself (empty while unset).
void setScreenHook(OpenScreenFn hook);
const OpenScreenFn& screenHook();

}  // namespace vornak
