#pragma once
// The account status note's state (`AccountNoteModel` in QML): its text, whether the retry button
// shows and is busy, and the 30-second refresh of an account at its device limit. The note owns
// one; its timer and subscription end with it.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "ui/screens/home/NoticePorts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT AccountNoteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A text to show in place of the account's status ("" for none).
    Q_PROPERTY(QString explicitText READ explicitText WRITE setExplicitText NOTIFY changed)
    Q_PROPERTY(bool subscriptionActive READ subscriptionActive WRITE setSubscriptionActive NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)

public:
    static constexpr qint64 kAutoRefreshMs = 30'000;

    explicit AccountNoteModel(QObject* parent = nullptr);

    QString explicitText() const { return explicitText_; }
    void setExplicitText(const QString& text);
    bool subscriptionActive() const { return subscriptionActive_; }
    void setSubscriptionActive(bool active);
    QString text() const;
    bool busy() const { return busy_; }
    QString retryLabel() const;

    // The retry button: one session refresh at a time, its failures ignored.
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    QCoro::Task<> runRefresh();
    void tick();

    QString explicitText_;
    bool subscriptionActive_ = true;
    bool busy_ = false;
    PeriodicTimer timer_;
    Subscription watch_;
    LifetimeGuard guard_;
};

}  // namespace vornak
