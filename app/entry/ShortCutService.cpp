#include "entry/ShortCutService.h"

namespace vornak {

ShortCutService& ShortCutService::instance() {
    static ShortCutService service;
    return service;
}

}  // namespace vornak
