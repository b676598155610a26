#pragma once
// The home page's derived records as QML sees them (`HomeScreenRules`): the view model of a view
// state and an app state (as maps), the width class, and the knob's inputs.
#include "common/LibraryExport.h"
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace vornak {

class VORNAK_SCREENS_EXPORT HomeScreenRulesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeScreenRules)
    QML_SINGLETON

public:
    static HomeScreenRulesObject* create(QQmlEngine*, QJSEngine*);

    // {"tone", "connected", "busy", "approvalTitle", "approvalDetail", "entryName", "placeName",
    // "placeCode", "placeCity", "orbState", "knobLabel", "knobPressable"} (absent texts null).
    Q_INVOKABLE QVariantMap viewModel(const QVariantMap& viewState, const QVariantMap& appState) const;
    Q_INVOKABLE QString widthClass(qreal width) const;
    // "pumpkin" while the Halloween season runs (local time), else "power".
    Q_INVOKABLE QString knobSkin() const;

private:
    HomeScreenRulesObject() = default;
};

}  // namespace vornak
