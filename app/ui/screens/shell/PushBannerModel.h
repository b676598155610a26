#pragma once
// What the in-app message banner shows (`PushBannerModel` in QML): the last support notice, shown
// for 5 s of app-clock time after it arrived. The element owns one; destroying it with the element
// ends the subscription and the timer, so nothing changes after tear-down.
#include "common/LibraryExport.h"
#include "backend/SupportNotices.h"
#include "ui/shell/PushBannerState.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace vornak {

class VORNAK_SCREENS_EXPORT PushBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // Counts the notices shown; each one is a fresh card.
    Q_PROPERTY(int counter READ counter NOTIFY changed)

public:
    // Listens to the process's support notices until another stream is set.
    explicit PushBannerModel(QObject* parent = nullptr);

    void setStream(EventStream<SupportNotice>* stream) { state_.setStream(stream); }

    bool shown() const { return state_.visible(); }
    QString title() const { return state_.event() ? state_.event()->title : QString(); }
    QString body() const { return state_.event() ? state_.event()->body : QString(); }
    QString label() const { return state_.event() ? state_.event()->actionLabel : QString(); }
    int counter() const { return state_.shownCount(); }

    // A swipe or Escape: the card leaves, keeping its content for the way out.
    Q_INVOKABLE void hide() { state_.dismiss(); }
    // A tap on the card while it shows: it leaves, then `tapped` follows. A hidden card ignores it.
    Q_INVOKABLE void tap();

signals:
    void changed();
    void tapped();

private:
    PushBannerState<SupportNotice> state_;
};

}  // namespace vornak
