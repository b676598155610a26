#pragma once
// The services that screens read, by name (QML `Services.session`, `Services.appState`, ...).
// The application registers its real service objects here; the screenshot tool and QML tests
// register fakes made from a JSON fixture, so the same QML runs against either.
#include "common/LibraryExport.h"
#include <QJsonObject>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

class VORNAK_UI_EXPORT ServiceRegistry : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Services)
    QML_SINGLETON

public:
    static ServiceRegistry& instance();
    static ServiceRegistry* create(QQmlEngine*, QJSEngine*);

    // Registers (or replaces) the service known as `name`.
    void registerService(const QString& name, QObject* service);
    // Registers one fake per member of `fixture`: its JSON value as plain data.
    void registerFakes(const QJsonObject& fixture);
    QObject* service(const QString& name) const;

private:
    ServiceRegistry();
};

}  // namespace vornak
