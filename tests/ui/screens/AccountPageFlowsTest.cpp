// The account page's sign-out and deletion and the devices page's load, with scripted dialogs,
// services, toasts and navigation: where each notice and route goes, also once the page is gone.
#include "ui/screens/account/AccountPageFlows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// Stands in for the page and its services: the flags decide what each step answers and the trail
// records the steps in order. Designated initialisers must follow the declaration order, so moving
// a flag can break the table below.
struct Script {
    bool pageAlive = true;
    bool confirms = true;
    bool deleted = true;
    bool cleaned = true;
    QStringList trail;

    // The callbacks capture this, so the Script must stay in place and outlive the environment and
    // any task started with it.
    AccountPageEnv env() {
        AccountPageEnv e;
        e.pageAlive = [this] { return pageAlive; };
        // The texts are taken by value, so they belong to the coroutine and do not depend on the
        // caller's strings.
        e.confirm = [this](QString title, QString, QString action) -> QCoro::Task<bool> {
            trail << QStringLiteral("ask ") + title + QStringLiteral(" / ") + action;
            co_return confirms;
        };
        e.deleteAccount = [this]() -> QCoro::Task<bool> {
            trail << QStringLiteral("delete");
            co_return deleted;
        };
        e.clearAppData = [this]() -> QCoro::Task<bool> {
            trail << QStringLiteral("clear");
            co_return cleaned;
        };
        // Ending the session is one step in the trail, where deletion records "delete" and "clear"
        // separately. The cleaned flag decides the result of both kinds of wipe.
        e.endSession = [this]() -> QCoro::Task<bool> {
            trail << QStringLiteral("reset+clear");
            co_return cleaned;
        };
        e.pageToast = [this](const QString& t) { trail << QStringLiteral("page toast ") + t; };
        e.appToast = [this](const QString& t) { trail << QStringLiteral("app toast ") + t; };
        e.pageGo = [this](const QString& r) { trail << QStringLiteral("page go ") + r; };
        e.appGo = [this](const QString& r) { trail << QStringLiteral("app go ") + r; };
        e.strings = [] { return stringsForLocale(VnLang::en); };
        return e;
    }
};

}  // namespace

TEST(AccountPageFlowsTest, DeletionAndSignOut) {
    const auto en = stringsForLocale(VnLang::en);
    const QString askDelete = QStringLiteral("ask ") + en->accountDeleteConfirmTitle() + QStringLiteral(" / ") +
                              en->deleteAccountAction();
    const QString askSignOut =
        QStringLiteral("ask ") + en->signOutConfirmTitle() + QStringLiteral(" / ") + en->signOutShort();
    const QString incomplete = en->signOutWipeIncomplete();
    struct Case {
        const char* what;
        bool deletion;
        Script script;
        QStringList trail;
    };
    // A declined question or a refused deletion ends the flow with no wipe and no route. An
    // incomplete wipe still leads to /login, after a notice. When the page is gone, the notice and
    // the route go through the app's callbacks and not the page's.
    const Case cases[] = {
        {"deleted and wiped", true, {}, {askDelete, "delete", "clear", "page go /login"}},
        {"declined", true, {.confirms = false}, {askDelete}},
        {"refused by the backend", true, {.deleted = false},
         {askDelete, "delete", "page toast " + en->accountDeleteFailed()}},
        {"wiped in part, the page gone meanwhile", true, {.pageAlive = false, .cleaned = false},
         {askDelete, "delete", "clear", "app toast " + incomplete, "app go /login"}},
        {"signed out", false, {}, {askSignOut, "reset+clear", "page go /login"}},
        {"signed out, wiped in part", false, {.cleaned = false},
         {askSignOut, "reset+clear", "page toast " + incomplete, "page go /login"}},
        {"sign-out declined", false, {.confirms = false}, {askSignOut}},
    };
    // Copied on purpose: the table is const, and the flow writes its trail into the very Script
    // that env() was called on.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        test::runTask(c.deletion ? deleteAccountFromAccountPage(c.script.env()) : signOutFromAccountPage(c.script.env()));
        // The whole trail is compared, so an extra, absent or reordered step fails.
        EXPECT_EQ(c.script.trail, c.trail);
    }
}

TEST(AccountPageFlowsTest, DevicesPageKeepsItsLastListOnAnError) {
    std::optional<DevicesInfo> next = DevicesInfo{{DeviceEntry{1, QStringLiteral("PC")}}, 3, 1};
    // Holds the scripted request open, so the state can be examined while a load is under way.
    AsyncEvent answer;
    DevicesPageModel page([&]() -> QCoro::Task<std::optional<DevicesInfo>> {
        co_await answer.wait();
        co_return std::optional<DevicesInfo>(next);  // a copy: co_return moves from a named value
    });
    QList<DevicesPageState> seen;
    const Subscription watch = page.subscribe([&](const DevicesPageState& s) { seen << s; });

    // load() runs as far as the wait on answer and then returns, which makes the busy state
    // visible before the answer is released.
    auto first = page.load();
    EXPECT_TRUE(page.state().busy);
    answer.set();
    test::runTask(std::move(first));
    // In order: busy, error, the list.
    EXPECT_EQ(page.state(), (DevicesPageState{false, false, next}));

    // A failed reload: not busy (a list is shown), the error flag, the list kept.
    answer = AsyncEvent{};
    // Saved before next is emptied, since an empty next is what makes the second request fail.
    const std::optional<DevicesInfo> shown = next;
    next.reset();
    auto second = page.load();
    EXPECT_FALSE(page.state().busy);
    answer.set();
    test::runTask(std::move(second));
    EXPECT_EQ(page.state(), (DevicesPageState{false, true, shown}));
    // Counts the notifications from the subscription to the end of the second load, so a repeated
    // or lost one is caught.
    EXPECT_EQ(seen.size(), 4);
}
