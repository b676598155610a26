#include "entry/AppMain.h"

#include "common/AppPaths.h"

namespace vornak {

void appMain(const QStringList& arguments) {
    Q_UNUSED(arguments);
    AppPaths::resolveFromPlatform();
}

}  // namespace vornak
