/*
 * Gives the support chat its working parts: an adapter that puts the inbox behind the chat's
 * interface, and a table of callables completed with the app's own. current() takes the table of
 * the installed provider, or an empty one, and passes it through filled(). Since filled() replaces
 * the empty members and leaves the others as given, a caller can swap one service and keep the
 * rest.
 */
#include "ui/screens/support/SupportChatServices.h"

#include "common/WorkerThread.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/settings/SendDiagnostics.h"
#include "ui/screens/support/SupportPhotoFile.h"

namespace vornak {
namespace {

class InboxPart final : public SupportChatInbox {
public:
    explicit InboxPart(SupportInbox& inbox) : inbox_(inbox) {}
    std::optional<SupportInboxState> state() const override { return inbox_.state(); }
    Subscription follow(std::function<void(const SupportInboxState&)> listener) override {
        return inbox_.stream().subscribe(std::move(listener));
    }
    QCoro::Task<> refresh() override {
        // The task is kept in a named local so that it lives in this coroutine's frame until the
        // wait ends.
        auto loading = inbox_.refresh();
        co_await loading;
    }
    QCoro::Task<> reload() override {
        auto loading = inbox_.reload();
        co_await loading;
    }
    qint64 loadCounter() const override { return inbox_.loadCounter(); }

private:
    // Not owned: the inbox must outlive every pointer that supportChatInboxOf hands out.
    SupportInbox& inbox_;
};

// Decoding a camera photo takes long enough to stall the window.
WorkerThread& photoThread() {
    static WorkerThread thread(QStringLiteral("support-photo"));
    return thread;
}

}  // namespace

std::shared_ptr<SupportChatInbox> supportChatInboxOf(SupportInbox& inbox) { return std::make_shared<InboxPart>(inbox); }

// Returns a reference to the one stored function, so assigning through it changes what later
// current() calls use; tables already handed out stay as they are.
std::function<SupportChatServices()>& SupportChatServices::provider() {
    static std::function<SupportChatServices()> installed;
    return installed;
}

SupportChatServices SupportChatServices::current() {
    const auto& installed = provider();
    return filled(installed ? installed() : SupportChatServices{});
}

SupportChatServices SupportChatServices::filled(SupportChatServices s) {
    if (!s.inbox) s.inbox = supportChatInboxOf(SupportInbox::instance());
    if (!s.post)
        s.post = [](QString path, Json body) { return ApiClient::instance().post(std::move(path), std::move(body)); };
    if (!s.upload)
        s.upload = [](QString path, QString caption) { return uploadSupportPhoto(std::move(path), std::move(caption)); };
    if (!s.sendDiagnostics)
        s.sendDiagnostics = [](std::function<void()> onCollected) { return sendDiagnosticsToSupport(std::move(onCollected)); };
    if (!s.fetchImage) s.fetchImage = [](QString address) { return fetchSupportImage(std::move(address)); };
    if (!s.preparePhoto)
        s.preparePhoto = [](QString source, QString outDir, QString baseName) {
            // The strings are captured by value because the work runs on the other thread, after
            // this lambda's own parameters may be gone.
            return photoThread().run<Expected<QString>>(
                [source, outDir, baseName] { return prepareSupportPhoto(source, outDir, baseName); });
        };
    if (!s.strings) s.strings = [] { return screenStrings(); };
    return s;
}

}  // namespace vornak
