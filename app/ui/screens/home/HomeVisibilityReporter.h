#pragma once
// Whether the home page is the page the person sees: its tab is the active one (hidden branches
// keep the page alive but not visible) and nothing is pushed above it in its branch. The reporter
// is a sizeless element of the page; it keeps the process-wide value up to date and sets it false
// when it goes away. The first-run tip and the home controller's hints read that value.
#include "common/LibraryExport.h"
#include "common/Observable.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace vornak {

class Navigator;

ObservableValue<bool>& homePageVisible();

class VORNAK_SCREENS_EXPORT HomeVisibilityReporter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit HomeVisibilityReporter(QQuickItem* parent = nullptr);
    ~HomeVisibilityReporter() override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void follow();
    void report();

    QPointer<Navigator> navigator_;
    QMetaObject::Connection navigatorChanges_;
};

}  // namespace vornak
