#pragma once
// Leaving a page that was pushed over another (QML `PageBack`, used by PageBackButton.qml).
#include "common/LibraryExport.h"
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQmlEngine;
class QJSEngine;

namespace vornak {

// Pops the navigator entry that holds `inside` when that entry is its navigator's top one. False
// when `inside` is on no pushed entry (a base page) or something else lies above it.
bool leavePage(QQuickItem* inside);

class VORNAK_UI_EXPORT PageBack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Grows with every change of any navigator's stack, so a binding that reads it asks again.
    Q_PROPERTY(int stacks READ stacks NOTIFY stacksChanged)

public:
    static PageBack* create(QQmlEngine*, QJSEngine*);
    Q_INVOKABLE bool leave(QQuickItem* inside) const { return leavePage(inside); }
    // Whether `inside` lies on a page that was pushed over another (so there is a way back).
    Q_INVOKABLE bool onPushedPage(QQuickItem* inside) const;
    int stacks() const { return stacks_; }

signals:
    void stacksChanged();

private:
    PageBack();
    int stacks_ = 0;
};

}  // namespace vornak
