#pragma once
// The network check page's state: the steps, then the user's verdict (ok or limited), and what each
// view's buttons do. The page runs no test of its own; the answer is the person's.
#include "common/LibraryExport.h"
#include "connect/MeteredSources.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace vornak {

class CountryListController;

enum class NetCheckStep { steps, ok, limited };

class VORNAK_SCREENS_EXPORT NetCheckPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the network check's route")
    // "steps", "ok" or "limited"
    Q_PROPERTY(QString step READ stepName NOTIFY stepChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool quotaExhausted READ quotaExhausted NOTIFY quotaChanged)
    // The quota as the mobile network mode's quota card reads it.
    Q_PROPERTY(QVariantMap quota READ quota NOTIFY quotaChanged)

public:
    struct Links {
        std::function<void()> closePage;
        std::function<bool(const QString&)> openUrl;
        std::function<void()> openTopUp;
        std::function<void()> openMeteredInfo;
        // Records the check as done now (the preference and the process-wide mark).
        std::function<void()> markDone;
        std::function<void(const QString&)> log;
        // The quota map of the moment and a way to hear of its changes (the model keeps the
        // returned holder for as long as it lives).
        std::function<QVariantMap()> quota;
        std::function<std::shared_ptr<void>(std::function<void()>)> watchQuota;
        std::function<void(std::exception_ptr)> reportError;
    };

    NetCheckPageModel(CountryListController& controller, Links links, QObject* parent = nullptr);
    ~NetCheckPageModel() override;

    NetCheckStep step() const { return step_; }
    QString stepName() const;
    bool busy() const { return busy_; }
    bool quotaExhausted() const;
    QVariantMap quota() const;

    // The address the third step opens, built from the same setting the texts name.
    static QString checkAddress();

    Q_INVOKABLE void recordAnswer(bool opened);
    // The page's back button and the system's back: in a verdict view back to the steps (true),
    // in the steps view the page closes (false: the caller lets the back go on).
    Q_INVOKABLE bool back();
    Q_INVOKABLE void markDone();
    Q_INVOKABLE void enableMetered();
    Q_INVOKABLE void openGoogle();
    Q_INVOKABLE void topUp();
    Q_INVOKABLE void notNow();
    Q_INVOKABLE void whatIsThis();

    QCoro::Task<> enableMeteredTask();

signals:
    void stepChanged();
    void busyChanged();
    void quotaChanged();

private:
    void setStep(NetCheckStep step);
    void setBusy(bool busy);

    CountryListController& controller_;
    Links links_;
    NetCheckStep step_ = NetCheckStep::steps;
    bool busy_ = false;
    std::shared_ptr<void> quotaWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vornak
