#pragma once
// The TV approval page: it looks the code up (which TV asks, and when), lets the user approve or
// refuse it, reports the outcome and closes itself 1.6 s after a decision went through. One
// request runs at a time; an answer that arrives after the page closed is dropped.
#include "common/LibraryExport.h"
#include "backend/TvSignIn.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "i18n/UiStrings.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

enum class TvConfirmPhase { loading, ready, approving, denying, approved, denied, expired, deviceLimit, tooMany, failed, signedOut };
QString memberName(TvConfirmPhase phase);

// "Too many attempts", with the wait in whole minutes (rounded up) when the backend gave one.
QString tooManyText(std::optional<qint64> retryAfterSeconds, const UiStrings& strings);
// "ABC-DEF" for a valid code, else the code as given, trimmed and upper-cased.
QString formatTvCode(const QString& code);
// The TV's title: its name, and the platform after it unless the name already says it.
QString tvDeviceTitle(const QString& name, const QString& platformLabel);
QString tvPlatformLabel(TvDevicePlatform platform);

class VORNAK_SCREENS_EXPORT TvConfirmModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString deviceTitle READ deviceTitle NOTIFY changed)
    // "Requested at 14:05" when the TV said when; else empty.
    Q_PROPERTY(QString requestLine READ requestLine NOTIFY changed)
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
    // The page it works for (closing pops it, or goes home).
    Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY changed)

public:
    static constexpr qint64 kCloseDelayMs = 1600;

    explicit TvConfirmModel(QObject* parent = nullptr);
    ~TvConfirmModel() override;

    QString code() const { return code_; }
    void setCode(const QString& code);
    TvConfirmPhase phaseValue() const { return phase_; }
    QString phaseName() const { return memberName(phase_); }
    QString message() const { return message_; }
    QString deviceTitle() const;
    QString requestLine() const;
    QString codeText() const { return formatTvCode(code_); }
    QQuickItem* page() const { return page_; }
    void setPage(QQuickItem* page);
    bool closeTimerRunning() const { return closeTimer_.isActive(); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void approve() { detach(decide(true)); }
    Q_INVOKABLE void deny() { detach(decide(false)); }
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openDevices() { detach(openDevicesNow()); }
    Q_INVOKABLE void close();

    QCoro::Task<> loadCode();
    QCoro::Task<> decide(bool approve);
    QCoro::Task<> openDevicesNow();

signals:
    void changed();

private:
    void setPhase(TvConfirmPhase phase);
    void onUnauthorized(bool retryWithLookup);
    void fail(bool network, bool retryWithLookup);
    bool shown() const { return !closed_; }

    QString code_;
    TvConfirmPhase phase_ = TvConfirmPhase::loading;
    std::optional<TvCodeInfo> info_;
    QString message_;
    bool retryWithLookup_ = false;
    bool started_ = false;
    bool closed_ = false;
    QPointer<QQuickItem> page_;
    SingleShotTimer closeTimer_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
