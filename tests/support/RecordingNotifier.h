#pragma once
// A notification area that records the messages shown, can refuse chosen ones, and clicks the
// last message on request.
#include "backend/NotificationService.h"

#include <QList>
#include <QSet>

namespace vornak::test {

class RecordingNotifier final : public LocalNotifier {
public:
    struct Message {
        QString title;
        QString body;
        bool operator==(const Message&) const = default;
    };

    bool showMessage(const QString& title, const QString& body) override {
        ++attempts;
        if (refuse.contains(attempts)) return false;
        shown << Message{title, body};
        return true;
    }
    void setMessageClickListener(std::function<void()> listener) override { clicked_ = std::move(listener); }

    void click() {
        if (clicked_) clicked_();
    }
    bool listening() const { return static_cast<bool>(clicked_); }

    QList<Message> shown;
    int attempts = 0;
    QSet<int> refuse;  // attempt numbers (from 1) that fail

private:
    std::function<void()> clicked_;
};

}  // namespace vornak::test
