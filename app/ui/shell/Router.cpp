#include "ui/shell/Router.h"

namespace vornak {
namespace {
Router*& current() {
    static Router* router = nullptr;
    return router;
}
}  // namespace

QCoro::Task<> Router::pushUntilPopped(QString path, QVariant extra) {
    push(path, extra);
    co_return;
}

Router* appRouter() { return current(); }
void setAppRouter(Router* router) { current() = router; }

}  // namespace vornak
