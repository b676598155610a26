#pragma once
// The devices page: the account's devices as rows, the counter, and renaming and unbinding one.
// The list is read on every opening and refresh; a failed reload keeps the list on show. Every
// step after a wait first asks whether the page is still there and drops the answer when not.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "ui/screens/account/AccountPageFlows.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT DevicesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // No list yet and one is being read: the spinner.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The last read failed and no list was ever shown: the failure note.
    Q_PROPERTY(bool failedEmpty READ failedEmpty NOTIFY changed)
    // A list arrived and it has no device: the empty note.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    // "2 of 5 devices" once a list arrived.
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    // Rows as maps: "id", "name", "title", "info", "icon", "current", "canUnbind".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit DevicesModel(QObject* parent = nullptr);
    ~DevicesModel() override;

    bool loading() const { return pageModel_.state().busy; }
    bool failedEmpty() const { return pageModel_.state().error && !pageModel_.state().info; }
    bool empty() const;
    bool hasData() const { return pageModel_.state().info.has_value(); }
    QString counter() const;
    QVariantList rows() const;

    Q_INVOKABLE void load();
    // The rename sheet over `page`, then the request; a blank name sends nothing.
    Q_INVOKABLE void rename(qint64 id, QQuickItem* page);
    // The question over `page`, then the unbind; never for this device.
    Q_INVOKABLE void unbind(qint64 id, QQuickItem* page);

    // The flows themselves, for callers that wait for their end.
    QCoro::Task<> loadNow();
    QCoro::Task<> renameNow(qint64 id, QPointer<QQuickItem> page);
    QCoro::Task<> unbindNow(qint64 id, QPointer<QQuickItem> page);

signals:
    void changed();
    void toastRequested(const QString& message);

private:
    std::optional<DeviceEntry> device(qint64 id) const;

    DevicesPageModel pageModel_;
    Subscription stateWatch_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
