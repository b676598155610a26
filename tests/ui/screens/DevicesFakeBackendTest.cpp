// The devices page's state against the fake backend's device routes: the account's devices are
// listed, and an unbind reaches the backend, then the list and the session are read again.
#include "AccountFixture.h"
#include "backend/DevicesService.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/DevicesModel.h"

#include <QQuickItem>

using namespace vornak;
using fake::FakeAccount;

class DevicesFakeBackendTest : public test::AccountFixture {
protected:
    DevicesFakeBackendTest() : saved_(AccountServices::instance()) {
        backend.routeApi("GET", QStringLiteral("/me/devices"), [this](const fake::FakeRequest& r) {
            if (!account.authorised(r)) return fake::FakeResponse::json(401, Json{{"error", "unauthorized"}});
            Json list = Json::array();
            for (const Json& d : devices) list.push_back(d);
            return fake::FakeResponse::json(200, Json{{"devices", list}, {"limit", 5}});
        });
        backend.routeApi("DELETE", QStringLiteral("/me/devices/:id"), [this](const fake::FakeRequest& r) {
            if (!account.authorised(r)) return fake::FakeResponse::json(401, Json{{"error", "unauthorized"}});
            const qint64 id = r.params.value(QStringLiteral("id")).toLongLong();
            removed << id;
            Json kept = Json::array();
            for (const Json& d : devices)
                if (d.value("id", qint64(0)) != id) kept.push_back(d);
            devices = kept;
            return fake::FakeResponse::json(200, Json{{"ok", true}});
        });
        AccountServices s;
        s.fetchDevices = [this] { return service.fetchDevices(); };
        s.deleteDevice = [this](qint64 id) { return service.deleteDevice(id); };
        s.renameDevice = [this](qint64 id, QString name) { return service.renameDevice(id, name); };
        s.syncSession = [this]() -> QCoro::Task<> {
            ++syncs;
            (void)co_await sync->sync();
        };
        s.confirm = [](QQuickItem*, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
        AccountServices::instance() = s;
    }
    ~DevicesFakeBackendTest() override { AccountServices::instance() = saved_; }

    DevicesService service{api.get()};
    Json devices = Json::array({Json{{"id", 11}, {"name", "This PC"}, {"platform", "windows"}, {"current", true}},
                                Json{{"id", 12}, {"name", "Pixel 8"}, {"platform", "android"}, {"os", "Android 14"}},
                                Json{{"id", 13}, {"name", "Old laptop"}, {"platform", "macos"}, {"active", false}}});
    QList<qint64> removed;
    int syncs = 0;

private:
    AccountServices saved_;
};

TEST_F(DevicesFakeBackendTest, ListsTheAccountsDevicesAndUnbindsOne) {
    account.session = FakeAccount::sessionWithServers({"de-1"});
    test::finish(api->login(account.email, account.password));
    ASSERT_TRUE(api->isSignedIn());

    DevicesModel model;
    QCoro::waitFor(model.loadNow());
    ASSERT_EQ(model.rows().size(), 3);
    EXPECT_EQ(model.rows()[1].toMap().value("title").toString(), QStringLiteral("Pixel 8"));
    EXPECT_FALSE(model.rows()[0].toMap().value("canUnbind").toBool());

    QQuickItem page;
    QCoro::waitFor(model.unbindNow(12, &page));
    EXPECT_EQ(removed, QList<qint64>{12});
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/v1/me/devices/12")), 1);
    EXPECT_EQ(model.rows().size(), 2) << "the list is read again";
    EXPECT_EQ(syncs, 1);
    EXPECT_GE(requests("/session"), 1);
}
