// The fake backend's routes: exact paths, and patterns whose ":name" segments reach the handler.
#include "fake-backend/FakeBackend.h"
#include "fake-backend/TestPki.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::fake;

TEST(FakeRoutesTest, PatternSegmentsBecomeParameters) {
    static const TestPki pki;
    FakeBackend backend(pki);
    QStringList seen;
    backend.route("POST", QStringLiteral("/me/devices/:id/rename"), [&](const FakeRequest& r) {
        seen << QStringLiteral("rename ") + r.params.value(QStringLiteral("id"));
        return FakeResponse::json(200, Json::object());
    });
    backend.route("POST", QStringLiteral("/me/devices/7/rename"), [&](const FakeRequest&) {
        seen << QStringLiteral("exact");
        return FakeResponse::json(200, Json::object());
    });
    backend.route("GET", QStringLiteral("/orders/:order"), [&](const FakeRequest& r) {
        seen << QStringLiteral("order ") + r.params.value(QStringLiteral("order"));
        return FakeResponse::json(200, Json::object());
    });

    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"POST", "/me/devices/12/rename", 200},
        {"POST", "/me/devices/7/rename", 200},      // the exact route wins
        {"GET", "/orders/ord%201", 200},            // decoded
        {"GET", "/me/devices/12/rename", 404},      // another method
        {"POST", "/me/devices//rename", 404},       // an empty segment
        {"GET", "/orders/ord-1/extra", 404},        // another number of segments
        {"GET", "/orders", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        FakeRequest request;
        request.method = c.method;
        request.path = QString::fromLatin1(c.path);
        int status = 0;
        backend.handle(request, [&](FakeResponse response) { status = response.status; });
        EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(seen, (QStringList{"rename 12", "exact", "order ord 1"}));
    EXPECT_EQ(backend.requests().first().params.value(QStringLiteral("id")), QStringLiteral("12"));
}
