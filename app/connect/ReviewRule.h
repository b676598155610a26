#pragma once
// The review prompt: at a calm moment shortly after a verified connection, a satisfied user may be
// asked to rate the app in the platform's store. This platform has no in-app review, so its test
// answers no and nothing is read, asked or stored; the rule and its trigger still run as they would
// where one exists.
#include "common/Clock.h"
#include "common/Observable.h"
#include "storage/Preferences.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct ReviewPromptInputs {
    qint64 days = 0;  // days of use
    qint64 connects = 0;
    std::optional<QDateTime> firstSeenAt;
    bool screenOk = false;
    std::optional<QDateTime> lastAskedAt;
    std::optional<QString> lastAskedVersion;
    bool meteredOn = false;
    QDateTime now;
    bool problemSinceStart = false;
    bool verifiedConnected = false;
    qint64 connectedForMs = 0;
    QString currentVersion;
};

// The first reason that holds the prompt back ("age", "days", "connects", "verified", "screen",
// "problem", "metered", "version", "every"), or none when it may be shown.
std::optional<QString> reviewPromptBlocker(const ReviewPromptInputs& in);

// The platform's review facility.
struct ReviewPlatform {
    std::function<bool()> available = [] { return false; };
    std::function<QCoro::Task<bool>()> requestPrompt = []() -> QCoro::Task<bool> { co_return false; };
};

class ReviewRule {
public:
    struct Parts {
        ReviewPlatform platform;
        Preferences* prefs = nullptr;
        std::function<QString()> appVersion;
    };
    ReviewRule();
    explicit ReviewRule(Parts parts);
    static ReviewRule& instance();

    // True only when the prompt was shown.
    QCoro::Task<bool> maybeAskReview(bool screenOk, bool meteredOn, bool verifiedConnected, qint64 connectedForMs);
    const QDateTime& createdAt() const { return createdAt_; }

private:
    Parts parts_;
    QDateTime createdAt_;
    bool busy_ = false;
};

// Whether a surface the review may be asked on is shown. Nothing on this platform sets it.
ObservableValue<bool>& reviewSurfaceVisible();

// The home screen's trigger: when the review surface becomes visible while the tunnel is verified,
// it (re)arms one timer for 10.2 s after the connection started (at once when that has passed),
// which runs the home controller's review step.
class ReviewTrigger {
public:
    static constexpr qint64 kDelayAfterStartMs = 10'200;
    struct Parts {
        std::function<bool()> verified;                             // the home view's tunnel verification
        std::function<std::optional<QDateTime>()> connectionStart;  // none while unknown
        std::function<void()> askReviewIfReady;                     // the home controller's review step
    };
    ReviewTrigger(ObservableValue<bool>& surface, Parts parts);

    void schedule();
    bool armed() const { return timer_.isActive(); }

private:
    Parts parts_;
    SingleShotTimer timer_;
    Subscription surfaceSub_;
};

}  // namespace vornak
