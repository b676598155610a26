#pragma once
// A page's own message bar at its bottom edge: one text at a time, optionally with an action. A
// bar without an action leaves after its time; one with an action may be told to stay until the
// user acts on it or closes it. A new bar takes the place of the one on show. Times run on the app
// clock.
#include "common/LibraryExport.h"
#include "common/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vornak {

class VORNAK_SCREENS_EXPORT PageMessageBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    // Grows with every bar shown.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    static constexpr qint64 kShowMs = 6000;

    explicit PageMessageBar(QObject* parent = nullptr) : QObject(parent) {}

    struct Action {
        QString label;
        std::function<void()> run;
        bool staysUntilActedOn = false;
    };
    void show(const QString& text, qint64 showMs = kShowMs);
    void show(const QString& text, Action action, qint64 showMs = kShowMs);

    bool shown() const { return shown_; }
    QString text() const { return text_; }
    QString actionLabel() const { return action_.label; }
    bool hasAction() const { return static_cast<bool>(action_.run); }
    int serial() const { return serial_; }

    // The action button: the bar leaves, then the action runs.
    Q_INVOKABLE void act();
    // The close control, Escape or the end of its time.
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    bool shown_ = false;
    QString text_;
    Action action_;
    int serial_ = 0;
    SingleShotTimer timer_;
};

}  // namespace vornak
