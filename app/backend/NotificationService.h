#pragma once
// The one place that shows local notifications for the whole app, and turns a click on one into a
// screen change. On the desktop a notification is the tray icon's message, which Windows shows as
// a toast; the tray reports a click without saying which message it was, so a click stands for
// the message shown last.
#include "common/Expected.h"

#include <QString>
#include <functional>
#include <optional>

namespace vornak {

// Where the messages appear: the tray icon in the app, a recording fake in tests.
class LocalNotifier {
public:
    virtual ~LocalNotifier() = default;
    // False when the system did not take the message.
    virtual bool showMessage(const QString& title, const QString& body) = 0;
    // Called on a click on the message; an empty one removes the listener.
    virtual void setMessageClickListener(std::function<void()> listener) = 0;
};

class NotificationService {
public:
    // What a click reaches above this folder; each may be missing.
    struct Hooks {
        // Brings the main window up.
        std::function<void()> revealWindow;
        // Opens the screen a "vornak" link names; false when it names none or the router is not
        // ready.
        std::function<bool(const QString& link)> openScreenLink;
    };

    static NotificationService& instance();
    NotificationService() = default;

    // The app's notifier (not owned); none: the app runs without toasts.
    void setNotifier(LocalNotifier* notifier);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    const Hooks& hooks() const { return hooks_; }

    // The start step: clicks on messages come here from now on.
    void init();
    bool initialised() const { return initialised_; }

    // One message; the id only names it, the tray keeps one message at a time. Fails when there
    // is no notifier or it refused the message.
    Status show(const QString& title, const QString& body = QString(), qint64 id = 0,
                const QString& payload = QString());
    // A click on a message with this payload: the window comes up, and a "vornak" link opens its
    // screen once the router stands.
    void onTap(const QString& payload);
    // Whether the system lets the app notify: never known on this platform.
    std::optional<bool> permissionGranted() const { return std::nullopt; }
    // Opens the system's notification settings for the app: there is no such page to open here.
    bool openSettings() const { return false; }

private:
    void listen();

    LocalNotifier* notifier_ = nullptr;
    Hooks hooks_;
    bool initialised_ = false;
    QString lastPayload_;
};

}  // namespace vornak
