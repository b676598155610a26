#pragma once
// The support chat's services for its tests: an inbox whose loads end when the test says so, and
// answers to the chat's sends that the test scripts or holds back.
#include "common/Async.h"
#include <gtest/gtest.h>
#include "common/Observable.h"
#include "i18n/Locales.h"
#include "i18n/UiStrings.h"
#include "ui/screens/support/SupportChatServices.h"

#include <deque>
#include <memory>

namespace vornak::test {

inline SupportMessage supportMessage(qint64 id, bool fromUser, const QString& body,
                                     QList<SupportAttachment> attachments = {}) {
    SupportMessage m;
    m.id = id;
    m.fromUser = fromUser;
    m.body = body;
    m.attachments = std::move(attachments);
    return m;
}

// Loads start with a raised counter and end only by finish().
class ScriptedChatInbox final : public SupportChatInbox {
public:
    std::optional<SupportInboxState> state() const override { return current; }
    Subscription follow(std::function<void(const SupportInboxState&)> listener) override {
        return states.subscribe(std::move(listener));
    }
    QCoro::Task<> refresh() override {
        if (running.empty()) start();
        auto load = running.back();
        co_await load->done.wait();
    }
    QCoro::Task<> reload() override {
        ++reloads;
        if (!running.empty()) {
            auto earlier = running.back();
            co_await earlier->done.wait();
        }
        start();
        auto load = running.back();
        co_await load->done.wait();
    }
    qint64 loadCounter() const override { return counter; }

    // Ends the oldest running load with `conversation` (none: it failed, nothing is published).
    void finish(std::optional<SupportConversation> conversation) {
        ASSERT_FALSE(running.empty());
        auto load = running.front();
        running.pop_front();
        if (conversation && (!current || current->conversation != *conversation)) {
            current = SupportInboxState{*conversation, load->number};
            states.publish(*current);
        }
        load->done.set();
    }
    bool loading() const { return !running.empty(); }

    std::optional<SupportInboxState> current;
    EventStream<SupportInboxState> states;
    qint64 counter = 0;
    int reloads = 0;

private:
    struct Load {
        qint64 number = 0;
        AsyncEvent done;
    };
    void start() {
        auto load = std::make_shared<Load>();
        load->number = ++counter;
        running.push_back(load);
    }
    std::deque<std::shared_ptr<Load>> running;
};

// The sends' answers: scripted results, optionally held until release().
struct ChatBackend {
    std::shared_ptr<ScriptedChatInbox> inbox = std::make_shared<ScriptedChatInbox>();
    std::deque<ApiResult> postAnswers;
    QStringList posted;
    std::deque<Expected<Json, SupportUploadFailure>> uploadAnswers;
    QList<std::pair<QString, QString>> uploads;  // path, caption
    std::deque<bool> diagnosticsAnswers;
    int diagnosticsSent = 0;
    std::optional<Expected<QString>> prepared;  // none: the source path itself
    bool hold = false;
    AsyncEvent released;

    void release() { released.set(); }

    SupportChatServices services() {
        SupportChatServices s;
        s.inbox = inbox;
        s.post = [this](QString, Json body) -> QCoro::Task<ApiResult> {
            posted << QString::fromStdString(body["body"].get<std::string>());
            if (hold) co_await released.wait();
            ApiResult r{200, Json{{"ok", true}}};
            if (!postAnswers.empty()) {
                r = postAnswers.front();
                postAnswers.pop_front();
            }
            co_return r;
        };
        s.upload = [this](QString path, QString caption) -> QCoro::Task<Expected<Json, SupportUploadFailure>> {
            uploads << std::pair{path, caption};
            if (hold) co_await released.wait();
            Expected<Json, SupportUploadFailure> r = Json{{"id", 9}, {"body", toStd(caption)}};
            if (!uploadAnswers.empty()) {
                r = uploadAnswers.front();
                uploadAnswers.pop_front();
            }
            co_return r;
        };
        s.sendDiagnostics = [this](std::function<void()> onCollected) -> QCoro::Task<bool> {
            ++diagnosticsSent;
            if (onCollected) onCollected();
            if (hold) co_await released.wait();
            bool sent = true;
            if (!diagnosticsAnswers.empty()) {
                sent = diagnosticsAnswers.front();
                diagnosticsAnswers.pop_front();
            }
            co_return sent;
        };
        s.fetchImage = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
        s.preparePhoto = [this](QString source, QString, QString) -> QCoro::Task<Expected<QString>> {
            co_return prepared.value_or(Expected<QString>(source));
        };
        s.strings = [] { return stringsForLocale(VnLang::en); };
        return s;
    }
};

}  // namespace vornak::test
