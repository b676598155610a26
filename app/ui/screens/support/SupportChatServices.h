#pragma once
// What the support chat works with: the process-wide inbox and backend client unless a test or
// the screenshot tool hands the page its own.
#include "backend/ApiClient.h"
#include "backend/SupportInbox.h"
#include "backend/SupportRequests.h"
#include "common/Observable.h"
#include "i18n/UiStrings.h"

#include <functional>
#include <memory>
#include <optional>

namespace vornak {

// The part of the support inbox the chat uses.
class SupportChatInbox {
public:
    virtual ~SupportChatInbox() = default;
    virtual std::optional<SupportInboxState> state() const = 0;
    virtual Subscription follow(std::function<void(const SupportInboxState&)> listener) = 0;
    // One load, or the one already running.
    virtual QCoro::Task<> refresh() = 0;
    // A load that begins after the running one.
    virtual QCoro::Task<> reload() = 0;
    // Raised at the start of every load; a state carries the value its load raised it to.
    virtual qint64 loadCounter() const = 0;
};

// The inbox itself behind that part.
std::shared_ptr<SupportChatInbox> supportChatInboxOf(SupportInbox& inbox);

struct SupportChatServices {
    // None: the process-wide inbox.
    std::shared_ptr<SupportChatInbox> inbox;
    // A message to support (POST "/support" {"body"}); empty: the account's client.
    std::function<QCoro::Task<ApiResult>(QString path, Json body)> post;
    // A photo with its caption; empty: uploadSupportPhoto.
    std::function<QCoro::Task<Expected<Json, SupportUploadFailure>>(QString path, QString caption)> upload;
    // The diagnostics report as messages, `onCollected` once it is made; empty: sendDiagnosticsToSupport.
    std::function<QCoro::Task<bool>(std::function<void()> onCollected)> sendDiagnostics;
    // An attachment image's bytes; empty: fetchSupportImage.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString address)> fetchImage;
    // The picked file made ready for the upload in `outDir` (its path); empty: prepareSupportPhoto
    // on a worker thread.
    std::function<QCoro::Task<Expected<QString>>(QString source, QString outDir, QString baseName)> preparePhoto;
    // Empty: the current catalogue.
    std::function<std::shared_ptr<const UiStrings>()> strings;

    // The installed services with every empty member filled by the running app's.
    static SupportChatServices current();
    static SupportChatServices filled(SupportChatServices services);
    // Installed by tests and the screenshot tool (empty: the process-wide services).
    static std::function<SupportChatServices()>& provider();
};

}  // namespace vornak
