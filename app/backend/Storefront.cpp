#include "backend/Storefront.h"

namespace vornak {

Storefront& Storefront::instance() {
    static Storefront storefront;
    return storefront;
}

PurchaseStore& PurchaseStore::instance() {
    static PurchaseStore store;
    return store;
}

}  // namespace vornak
