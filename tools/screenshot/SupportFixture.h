#pragma once
// The support chat's and the notifications feed's scripted services for a screenshot:
//
//   "support": {
//     "loading": false,                  // the first load never ends
//     "messages": [{"mine": true, "text": "…", "photo": "shown" | "lost"}],
//     "picked": true,                    // a photo waits in the composer
//     "sending": true,                   // … and its upload never ends
//     "composer": "…",                   // the composer's text
//     "viewer": true                     // the first photo opened whole
//   }
//   "feed": {
//     "loading": false, "now": "2026-03-10T12:00:00+03:00", "lastRead": 10, "topUp": true,
//     "events": [ …as "/me/events" lists them… ], "open": [12]   // cards opened
//   }
#include "common/Async.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <memory>

namespace vornak {

class SupportFixture {
public:
    explicit SupportFixture(const QJsonObject& fixture);
    ~SupportFixture();

    void act(QQuickItem* root);

private:
    struct Inbox;
    QJsonObject support_;
    QJsonObject feed_;
    std::shared_ptr<Inbox> inbox_;
    QTemporaryDir files_;
    AsyncEvent never_;
};

}  // namespace vornak
