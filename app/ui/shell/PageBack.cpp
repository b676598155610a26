#include "ui/shell/PageBack.h"

#include "ui/shell/Navigator.h"

namespace vornak {

bool leavePage(QQuickItem* inside) { return inside && Navigator::closeEntry(inside); }

PageBack* PageBack::create(QQmlEngine*, QJSEngine*) { return new PageBack(); }

PageBack::PageBack() {
    connect(Navigator::anyStack(), &NavigatorStacks::changed, this, [this] {
        ++stacks_;
        emit stacksChanged();
    });
}

bool PageBack::onPushedPage(QQuickItem* inside) const { return inside && Navigator::onPushedEntry(inside); }

}  // namespace vornak
