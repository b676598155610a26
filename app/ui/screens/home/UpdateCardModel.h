#pragma once
// The home update card's state (`UpdateCardModel` in QML): the version offered, the download and
// its progress, the soft gate's days and the card's texts. The card owns one; progress and results
// that arrive after the card is gone are dropped while the download itself goes on.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "ui/screens/home/NoticePorts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT UpdateCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY changed)
    // The update gate's level ("ok", "soft", "blocked") and days left; the days show only when soft.
    Q_PROPERTY(QString gateLevel READ gateLevel WRITE setGateLevel NOTIFY changed)
    Q_PROPERTY(int gateDaysLeft READ gateDaysLeft WRITE setGateDaysLeft NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString gateLine READ gateLine NOTIFY changed)
    Q_PROPERTY(QString installerLink READ installerLink NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)

public:
    explicit UpdateCardModel(QObject* parent = nullptr);

    QString version() const { return version_; }
    void setVersion(const QString& v);
    QString gateLevel() const;
    void setGateLevel(const QString& level);
    int gateDaysLeft() const { return gateDays_; }
    void setGateDaysLeft(int days);
    bool downloading() const { return downloading_; }
    double progress() const { return progress_; }
    QString title() const { return texts().title; }
    QString line() const { return texts().line; }
    QString gateLine() const { return texts().gateLine; }
    QString installerLink() const { return texts().installerLink; }
    QString action() const { return texts().action; }

    // A tap on the card: downloads and starts the installer; ignored while a download runs.
    Q_INVOKABLE void install();
    // The installer link under the version line.
    Q_INVOKABLE void openReleasePage();

signals:
    void changed();
    // A message for the snackbar of the card's page.
    void snackbar(const QString& text);

private:
    QCoro::Task<> runInstall(AppUpdateInfo info);
    UpdateCardText texts() const;
    void finish(AppUpdateInstallResult result, const AppUpdateInfo& info);

    QString version_;
    ApkGateLevel gate_ = ApkGateLevel::ok;
    int gateDays_ = 0;
    bool downloading_ = false;
    double progress_ = 0;
    LifetimeGuard guard_;
};

}  // namespace vornak
