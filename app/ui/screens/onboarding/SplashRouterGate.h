#pragma once
// The splash's controller: asks once for the first screen and leads there. A gate closed with its
// page drops a late answer.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "ui/shell/theme/ThemeViews.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace vornak {

class VORNAK_SCREENS_EXPORT SplashRouterGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)

public:
    explicit SplashRouterGate(QObject* parent = nullptr);
    ~SplashRouterGate() override;

    QString path() const { return path_; }

    // Run by the page once its first frame is on screen; later calls do nothing.
    Q_INVOKABLE void initRouter();
    // The page goes; nothing is published after this.
    Q_INVOKABLE void close();
    // Publishes a route; the page leads there when it differs from the last one.
    void publish(const QString& path);

signals:
    void pathChanged();

private:
    QCoro::Task<> choose();

    QString path_;
    bool started_ = false;
    bool closed_ = false;
    LifetimeGuard guard_;
};

// The splash's clock-driven animation position; `frozenT` (0 to 1) holds it still.
class VORNAK_SCREENS_EXPORT SplashAnimation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cycleMs READ cycleMs WRITE setCycleMs NOTIFY changed)
    Q_PROPERTY(double frozenT READ frozenT WRITE setFrozenT NOTIFY changed)
    Q_PROPERTY(double t READ t NOTIFY changed)
    Q_PROPERTY(QVariantList frameOpacities READ frameOpacities NOTIFY changed)
    Q_PROPERTY(QVariantList framesHeld READ framesHeld NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(double highlightAlignment READ highlightAlignment NOTIFY changed)
    // The splash is dark whatever the theme mode.
    Q_PROPERTY(QObject* darkTokens READ darkTokens CONSTANT)

public:
    explicit SplashAnimation(QObject* parent = nullptr);

    double cycleMs() const { return cycleMs_; }
    void setCycleMs(double ms);
    double frozenT() const { return frozenT_; }
    void setFrozenT(double t);
    double t() const { return t_; }
    QVariantList frameOpacities() const;
    QVariantList framesHeld() const;
    double progress() const;
    double highlightAlignment() const;
    QObject* darkTokens() const { return darkTokens_; }

    // Reads the clock; the page calls it every frame.
    Q_INVOKABLE void tick();

signals:
    void changed();

private:
    double cycleMs_;
    double frozenT_ = -1;
    double t_ = 0;
    qint64 startMs_;
    TokensView* darkTokens_;
};

}  // namespace vornak
