#pragma once
// The latest copy of the account's support conversation, kept fresh by a poll whose pace follows
// what is happening: 10 s while the chat is in view; 60 s in front or 300 s behind while a reply is
// awaited or the conversation changed within 30 minutes; else 900 s. It counts the operator's
// replies the user has not seen and tells about new ones: a notice in the window while the app is
// in front, a toast otherwise.
//
// Loads run one at a time; each re-arms the one poll timer when it ends.
#include "backend/SupportConversation.h"
#include "backend/SupportNotices.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "i18n/UiStrings.h"

#include <functional>
#include <memory>
#include <optional>

namespace vornak {

class ApiClient;
class NotificationService;
class Preferences;

struct SupportInboxState {
    SupportConversation conversation;
    qint64 version = 0;  // the number of the load that produced it
    bool operator==(const SupportInboxState&) const = default;
};

class SupportInbox {
public:
    static constexpr qint64 kToastId = 900001;

    struct Parts {
        ApiClient* api = nullptr;                      // none: the process-wide client
        Preferences* prefs = nullptr;                  // none: the process-wide preferences
        NotificationService* notifications = nullptr;  // none: the process-wide service
        SupportNotices* notices = nullptr;             // none: the process-wide notices
        std::function<std::shared_ptr<const UiStrings>()> strings;  // none: the current catalogue
        std::function<void(const QString&)> log;                    // none: the app log
    };
    // What the inbox reaches above this folder; each may be missing.
    struct Hooks {
        // The app state's unread support counter.
        std::function<void(qint64 count)> setUnreadSupport;
        // Whether the app is in front: none while that is not known yet (which counts as in front).
        std::function<std::optional<bool>()> inFront;
        // Follows the app's comings to the front (true) and goings behind (false).
        std::function<Subscription(std::function<void(bool inFront)> changed)> followLifecycle;
    };

    static SupportInbox& instance();
    SupportInbox();
    explicit SupportInbox(Parts parts);
    ~SupportInbox();
    SupportInbox(const SupportInbox&) = delete;
    SupportInbox& operator=(const SupportInbox&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // The start step (also run after a sign-in): the first call starts following the app's
    // lifecycle; every call loads.
    void start();
    bool started() const { return started_; }
    // One load, or the one already running.
    QCoro::Task<std::optional<SupportConversation>> refresh();
    // A load that begins after the running one, so its answer is fresh.
    QCoro::Task<std::optional<SupportConversation>> reload();
    // The chat came into view or left it.
    void setVisible(bool visible);
    bool chatVisible() const { return chatVisible_; }

    EventStream<SupportInboxState>& stream() { return stream_; }
    const std::optional<SupportInboxState>& state() const { return state_; }
    // Raised at the start of every load of a signed-in account.
    qint64 loadCounter() const { return loadCounter_; }
    bool isEnabled() const;
    bool loadPending() const { return static_cast<bool>(pending_); }

    qint64 pollIntervalMs() const;
    // Cancels the poll timer and, while started, idle and signed in, arms it anew.
    void schedulePoll();

private:
    struct Pending;
    QCoro::Task<> runLoad(std::shared_ptr<Pending> pending);
    QCoro::Task<std::optional<SupportConversation>> load();
    void accountReplies(const SupportConversation& conversation);
    void markAllSeen(const SupportConversation& conversation);
    void tellUser(const QString& title, const QString& body);
    bool inFront() const;
    void setUnread(qint64 count);

    ApiClient& api() const;
    Preferences& prefs() const;
    std::shared_ptr<const UiStrings> strings() const;
    void log(const QString& line) const;

    Parts parts_;
    Hooks hooks_;
    std::optional<SupportInboxState> state_;
    std::optional<qint64> changedAtMs_;
    qint64 loadCounter_ = 0;
    std::shared_ptr<Pending> pending_;
    SingleShotTimer pollTimer_;
    bool chatVisible_ = false;
    bool started_ = false;
    Subscription lifecycle_;
    EventStream<SupportInboxState> stream_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
