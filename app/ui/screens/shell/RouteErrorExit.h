#pragma once
// The way out of the route error pages: back to where the user came from, or home.
#include "common/LibraryExport.h"
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT RouteErrorExit : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Pops the page when there is somewhere to go back to, else (the page was the first one)
    // goes home, so Close never leaves the user stuck on the error.
    Q_INVOKABLE void back() const;
    Q_INVOKABLE void home() const;
};

}  // namespace vornak
