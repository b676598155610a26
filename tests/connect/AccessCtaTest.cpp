// The access banner's button: pages of the app (the session re-read after them), screens of the
// app's own links, and web pages, which leave the elevated app only as https addresses with a host.
#include "connect/AccessCtaAction.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

class FakeHost final : public AccessCtaHost {
public:
    QStringList calls;
    std::optional<QString> support;
    QStringList knownScreens{QStringLiteral("plan"), QStringLiteral("support")};

    QCoro::Task<> openPageThenSync(QString route) override {
        calls << QStringLiteral("page ") + route;
        co_return;
    }
    bool openScreenByName(const QString& name) override {
        calls << QStringLiteral("screen ") + name;
        return knownScreens.contains(name);
    }
    std::optional<QString> supportAddress() const override { return support; }
    bool openExternal(const QString& address) override {
        calls << QStringLiteral("browser ") + address;
        return true;
    }
};

}  // namespace

TEST(AccessCtaTest, EachButtonGoesWhereItSays) {
    struct Case {
        const char* action;
        const char* url;
        std::optional<QString> support;
        QStringList calls;
    };
    const Case cases[] = {
        {"devices", "", {}, {"page /devices"}},
        {"renew", "https://ignored.test", {}, {"page /subscription"}},
        {"url", " vornak://subscription ", {}, {"page /subscription"}},
        {"url", "VORNAK://Plan", {}, {"screen plan"}},
        {"url", "vornak://nowhere", {}, {"screen nowhere"}},
        {"url", "", QStringLiteral("https://help.vornak.test/chat"), {"browser https://help.vornak.test/chat"}},
        {"url", "  ", QStringLiteral("file:///C:/Windows/System32/cmd.exe"), {}},
        {"url", "", QStringLiteral("http://help.vornak.test"), {}},
        {"url", "", QStringLiteral("https:///no-host"), {}},
        {"url", "", {}, {}},
        {"url", "https://pay.vornak.test/renew", QStringLiteral("https://help.test"), {"browser https://pay.vornak.test/renew"}},
        {"url", "javascript:alert(1)", {}, {}},
        {"upgrade", "https://pay.vornak.test", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.url);
        FakeHost host;
        host.support = c.support;
        test::runTask(performAccessCta(AccessCta{QStringLiteral("Go"), QString::fromUtf8(c.action), QString::fromUtf8(c.url)}, host));
        EXPECT_EQ(host.calls, c.calls);
    }
}

TEST(AccessCtaTest, OwnLinksAndWebAddresses) {
    EXPECT_TRUE(isOwnSchemeLink(QStringLiteral("  Vornak://home ")));
    EXPECT_FALSE(isOwnSchemeLink(QStringLiteral("https://vornak.test")));
    EXPECT_TRUE(isOpenableWebAddress(QStringLiteral("HTTPS://pay.test/x?y=1")));
    EXPECT_FALSE(isOpenableWebAddress(QStringLiteral("ftp://pay.test")));
    EXPECT_FALSE(isOpenableWebAddress(QString()));
}
