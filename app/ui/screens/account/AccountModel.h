#pragma once
// The account card of the more tab and the account page: the e-mail, the plan line and the
// devices line, read again whenever the session or the language changes. Nothing is kept beyond
// what the session says; the rows' actions navigate or start the account's deletion.
#include "common/LibraryExport.h"
#include "common/Observable.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT AccountModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email NOTIFY changed)
    // The card's title: the e-mail, else the word for an account.
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
    // The e-mail row's title: the e-mail, else a dash.
    Q_PROPERTY(QString emailRowTitle READ emailRowTitle NOTIFY changed)
    Q_PROPERTY(QString planText READ planText NOTIFY changed)
    // Empty while the session gives no device limit.
    Q_PROPERTY(QString devicesSubtitle READ devicesSubtitle NOTIFY changed)
    // The card read as one button.
    Q_PROPERTY(QString cardAccessibleName READ cardAccessibleName NOTIFY changed)

public:
    explicit AccountModel(QObject* parent = nullptr);
    ~AccountModel() override;

    QString email() const { return email_; }
    QString cardTitle() const;
    QString emailRowTitle() const;
    QString planText() const { return planText_; }
    QString devicesSubtitle() const { return devicesSubtitle_; }
    QString cardAccessibleName() const;

    Q_INVOKABLE void openAccount() const;
    Q_INVOKABLE void openPlan() const;
    Q_INVOKABLE void openDevices() const;
    Q_INVOKABLE void openPrivacy() const;
    // The deletion flow over `page`: confirmation, the backend, then the sign-in page.
    Q_INVOKABLE void deleteAccount(QQuickItem* page) const;

    // Reads the session, the e-mail and the clock again.
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    QString email_;
    QString planText_;
    QString devicesSubtitle_;
    Subscription sessionWatch_;
};

}  // namespace vornak
