#pragma once
// How screens navigate: the composition root's route table implements it and installs it once the
// root object stands. go replaces the location, push stacks a page above it, pop goes back.
#include "common/Observable.h"

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace vornak {

class Router {
public:
    virtual ~Router() = default;
    virtual void go(const QString& path, const QVariant& extra = QVariant()) = 0;
    virtual void push(const QString& path, const QVariant& extra = QVariant()) = 0;
    // As push; completes when the pushed page is closed again. Routers that cannot tell complete
    // at once.
    virtual QCoro::Task<> pushUntilPopped(QString path, QVariant extra = QVariant());
    virtual bool canPop() const = 0;
    virtual bool pop() = 0;
    // Closes every open app sheet around `context` (may be null: the root's).
    virtual void closeAllSheets(QQuickItem* context) = 0;
    // The path shown on top.
    virtual QString location() const = 0;

    // Told after the location may have changed: a go, a push, a pop or a tab switch.
    [[nodiscard]] Subscription onChanged(std::function<void()> listener) {
        return changes_.subscribe([fn = std::move(listener)](const int&) { fn(); });
    }

protected:
    void notifyChanged() { changes_.publish(0); }

private:
    EventStream<int> changes_;
};

// The router in force (null until the route table is built).
Router* appRouter();
void setAppRouter(Router* router);

}  // namespace vornak
