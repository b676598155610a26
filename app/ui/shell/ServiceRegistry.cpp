#include "ui/shell/ServiceRegistry.h"

#include <QQmlEngine>

namespace vornak {

ServiceRegistry& ServiceRegistry::instance() {
    static ServiceRegistry* registry = new ServiceRegistry();
    return *registry;
}

ServiceRegistry* ServiceRegistry::create(QQmlEngine*, QJSEngine*) {
    ServiceRegistry* registry = &instance();
    QQmlEngine::setObjectOwnership(registry, QQmlEngine::CppOwnership);
    return registry;
}

ServiceRegistry::ServiceRegistry() : QQmlPropertyMap(this, nullptr) {}

void ServiceRegistry::registerService(const QString& name, QObject* service) {
    insert(name, QVariant::fromValue(service));
}

void ServiceRegistry::registerFakes(const QJsonObject& fixture) {
    for (auto it = fixture.begin(); it != fixture.end(); ++it) insert(it.key(), it.value().toVariant());
}

QObject* ServiceRegistry::service(const QString& name) const { return value(name).value<QObject*>(); }

}  // namespace vornak
