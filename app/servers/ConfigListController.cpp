#include "servers/ConfigListController.h"

namespace vornak {

void ConfigListController::watch(CoreConfigDao::GroupedListener listener) {
    listening_.reset();
    listening_ = kind_ == QueryKind::outboundsOnly ? dao_.watchGroupedOutboundsFiltered(std::move(listener))
                                                   : dao_.watchGroupedOutbounds(std::move(listener));
}

}  // namespace vornak
