#pragma once
// Today's protected time as the chip under the knob reads it. The connection clock's today ticker
// stands behind `ProtectedTodayTicker`: it counts its listeners and signals at each of its
// deadlines while it has any. `ProtectedTodayState` (QML) is the chip's subscription.
#include "common/LibraryExport.h"
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT ProtectedTodayTicker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Today's protected time.
    virtual qint64 milliseconds() const = 0;
    virtual void addListener() = 0;
    virtual void removeListener() = 0;

signals:
    void ticked();
};

class VORNAK_SCREENS_EXPORT ProtectedTodayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A `ProtectedTodayTicker`, or a fixed duration in milliseconds.
    Q_PROPERTY(QVariant ticker READ ticker WRITE setTicker NOTIFY tickerChanged)
    // True while the chip's tab is on screen (animations enabled for it).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(qint64 milliseconds READ milliseconds NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit ProtectedTodayState(QObject* parent = nullptr) : QObject(parent) {}
    ~ProtectedTodayState() override { unsubscribe(); }

    QVariant ticker() const { return tickerValue_; }
    void setTicker(const QVariant& ticker);
    bool active() const { return active_; }
    void setActive(bool on);
    bool subscribed() const { return subscribed_ != nullptr; }

    qint64 milliseconds() const;
    // "Protected today: …" in the interface language.
    QString text() const;

signals:
    void tickerChanged();
    void activeChanged();
    void changed();

private:
    void subscribe();
    void unsubscribe();

    QVariant tickerValue_;
    QPointer<ProtectedTodayTicker> ticker_;
    QPointer<ProtectedTodayTicker> subscribed_;
    qint64 fixedMs_ = 0;
    bool active_ = false;
};

}  // namespace vornak
