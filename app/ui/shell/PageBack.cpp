#include "ui/shell/PageBack.h"

#include "ui/shell/Navigator.h"

namespace vornak {

bool leavePage(QQuickItem* inside) { return inside && Navigator::closeEntry(inside); }

PageBack* PageBack::create(QQmlEngine*, QJSEngine*) { return new PageBack(); }

}  // namespace vornak
