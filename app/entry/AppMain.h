#pragma once
#include <QStringList>

namespace vornak {

// The application code's entry point. The runner calls it once, after creating the Qt application
// object and before running its event loop, with every argument after the program name.
// The special start modes end the event loop with their exit code; the normal mode lives on.
void appMain(const QStringList& arguments);

}  // namespace vornak
