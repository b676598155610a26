#pragma once
// A TV that wants to sign in shows a code and a link that carries it. Opened here, the link's
// code waits (at most an hour) until the user is signed in and on a main screen, where the watcher
// opens the approval page with it. Builds that do not receive app links (the Windows desktop
// build) never get a link, so nothing ever waits.
#include "common/Observable.h"

#include <QString>
#include <functional>
#include <optional>

namespace vornak {

// Whether this build listens for TV sign-in links at all.
bool receivesTvLinks();

enum class TvLinkStep { wait, hintSignIn, show };

// The code a TV link carries: none for another link, "" for a TV link without a usable code.
std::optional<QString> tvCodeFromLink(const QString& link, std::optional<QString> siteHost = std::nullopt);
// The main screens, where an approval may open over what the user does.
bool isTvLinkTargetRoute(const QString& location);
TvLinkStep tvLinkAction(const QString& location, bool signedIn);

class TvLinkHandler {
public:
    static constexpr qint64 kPendingMicros = 3'600'000'000;  // one hour
    static constexpr qint64 kRepeatMicros = 5'000'000;       // the same link again right after

    // The platform's stream of opened app links: subscribes the listener.
    using LinkSource = std::function<Subscription(std::function<void(const QString&)>)>;

    static TvLinkHandler& instance();

    // The platform's link stream; none on a desktop without app links.
    void setLinkSource(LinkSource source) { linkSource_ = std::move(source); }
    // Listens to the platform's links, once, and only where the build receives links.
    void start();
    bool listening() const { return listening_; }

    // True when the link was a TV link (consumed here), false for any other.
    bool acceptLink(const QString& link);
    // The waiting code after the expiry check.
    std::optional<QString> pendingLink();
    // The waiting code, now handed to the approval page (and remembered with the time).
    std::optional<QString> takePendingLink();
    // True once per waiting code: the sign-in hint may show.
    bool takeHint();
    // The approval page gives a code back when the user turned out to be signed out.
    void restorePendingLink(const QString& code);

    // One event per accepted or restored link.
    [[nodiscard]] Subscription onChange(std::function<void()> listener);

    // Forgets everything (tests).
    void reset();

private:
    void setPending(const QString& code);

    LinkSource linkSource_;
    bool listening_ = false;
    Subscription source_;
    std::optional<QString> pending_;
    qint64 pendingSince_ = 0;
    std::optional<QString> lastTaken_;
    std::optional<qint64> lastTakenAt_;
    bool hintShown_ = false;
    EventStream<int> changes_;
};

}  // namespace vornak
