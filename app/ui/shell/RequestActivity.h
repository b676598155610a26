#pragma once
// A user-facing backend request as the screens see it (QML `RequestActivity`): whether one runs,
// and which attempt of how many the endpoint search is at. `runWithBusyIndicator` marks a request
// for the time of its action; its end always clears the mark, also when the action throws.
#include "common/LibraryExport.h"
#include "backend/ApiEndpointManager.h"
#include "backend/BusyIndicator.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

template <typename T>
QCoro::Task<T> runWithBusyIndicator(std::function<QCoro::Task<T>()> action) {
    return runWithBusyIndicator<T>(ApiEndpointManager::instance(), std::move(action));
}

class VORNAK_UI_EXPORT RequestActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int attempt READ attempt NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)

public:
    explicit RequestActivity(ApiEndpointManager& manager, QObject* parent = nullptr);
    static RequestActivity* create(QQmlEngine*, QJSEngine*);

    bool active() const { return stats_.has_value(); }
    int attempt() const { return stats_ ? stats_->attempt : 0; }
    int total() const { return stats_ ? stats_->total : 0; }

signals:
    void changed();

private:
    std::optional<EndpointSearchStats> stats_;
    Subscription watch_;
};

}  // namespace vornak
