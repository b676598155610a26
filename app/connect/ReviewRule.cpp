#include "connect/ReviewRule.h"

#include "backend/DeviceInfo.h"

namespace vornak {
namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
}

std::optional<QString> reviewPromptBlocker(const ReviewPromptInputs& in) {
    if (!in.firstSeenAt || in.firstSeenAt->msecsTo(in.now) < 7 * kDayMs) return QStringLiteral("age");
    if (in.days < 5) return QStringLiteral("days");
    if (in.connects < 3) return QStringLiteral("connects");
    if (!in.verifiedConnected || in.connectedForMs < 10'000) return QStringLiteral("verified");
    if (!in.screenOk) return QStringLiteral("screen");
    if (in.problemSinceStart) return QStringLiteral("problem");
    if (in.meteredOn) return QStringLiteral("metered");
    if (!in.currentVersion.isEmpty() && in.lastAskedVersion && *in.lastAskedVersion == in.currentVersion)
        return QStringLiteral("version");
    if (!in.lastAskedAt || in.lastAskedAt->msecsTo(in.now) >= 120 * kDayMs) return std::nullopt;
    return QStringLiteral("every");
}

ReviewRule::ReviewRule() : ReviewRule(Parts{}) {}

ReviewRule::ReviewRule(Parts parts) : parts_(std::move(parts)), createdAt_(clock().nowUtc()) {
    if (!parts_.appVersion) parts_.appVersion = [] { return builtPackage().version; };
}

ReviewRule& ReviewRule::instance() {
    static ReviewRule rule;
    return rule;
}

QCoro::Task<bool> ReviewRule::maybeAskReview(bool screenOk, bool meteredOn, bool verifiedConnected,
                                             qint64 connectedForMs) {
    if (!parts_.platform.available() || busy_) co_return false;
    busy_ = true;
    try {
        Preferences& prefs = parts_.prefs ? *parts_.prefs : Preferences::instance();
        auto valueOf = [](auto read) { return read ? *read : std::remove_cvref_t<decltype(*read)>{}; };
        ReviewPromptInputs in;
        const auto lastProblem = valueOf(prefs.read(prefkeys::vnReviewLastProblemAt));
        in.currentVersion = parts_.appVersion();
        in.firstSeenAt = valueOf(prefs.read(prefkeys::vnReviewFirstSeenAt));
        in.days = valueOf(prefs.read(prefkeys::vnReviewDays)).size();
        in.connects = valueOf(prefs.read(prefkeys::vnReviewConnects));
        in.lastAskedAt = valueOf(prefs.read(prefkeys::vnReviewLastAskedAt));
        in.lastAskedVersion = valueOf(prefs.read(prefkeys::vnReviewLastAskedVersion));
        in.problemSinceStart = lastProblem && *lastProblem >= createdAt_;
        in.screenOk = screenOk;
        in.meteredOn = meteredOn;
        in.verifiedConnected = verifiedConnected;
        in.connectedForMs = connectedForMs;
        in.now = clock().nowUtc();
        if (!reviewPromptBlocker(in)) {
            // Recorded before asking: a prompt the platform shows but never answers still counts.
            (void)prefs.write(prefkeys::vnReviewLastAskedAt, in.now);
            (void)prefs.write(prefkeys::vnReviewLastAskedVersion, in.currentVersion);
            auto asking = parts_.platform.requestPrompt();
            const bool shown = co_await asking;
            busy_ = false;
            co_return shown;
        }
    } catch (...) {
    }
    busy_ = false;
    co_return false;
}

ObservableValue<bool>& reviewSurfaceVisible() {
    static ObservableValue<bool> visible{false};
    return visible;
}

ReviewTrigger::ReviewTrigger(ObservableValue<bool>& surface, Parts parts) : parts_(std::move(parts)) {
    surfaceSub_ = surface.subscribe([this](const bool& visible) {
        if (visible && parts_.verified()) schedule();
    });
}

void ReviewTrigger::schedule() {
    const auto start = parts_.connectionStart();
    if (!start) return;
    timer_.stop();
    const qint64 due = clock().nowUtc().msecsTo(start->addMSecs(kDelayAfterStartMs));
    timer_.start(std::max<qint64>(0, due), [this] { parts_.askReviewIfReady(); });
}

}  // namespace vornak
