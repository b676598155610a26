#include "ui/screens/shell/RouteErrorExit.h"

#include "ui/shell/Router.h"

namespace vornak {

void RouteErrorExit::back() const {
    Router* router = appRouter();
    if (!router) return;
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/home"));
}

void RouteErrorExit::home() const {
    if (Router* router = appRouter()) router->go(QStringLiteral("/home"));
}

}  // namespace vornak
