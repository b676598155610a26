/*
 * Holds the ports the home notices currently use and supplies the default account port, which
 * reads and refreshes the process's session singletons. Setting null leaves
 * `UpdateCardPort::instance()` returning null, so its callers must check, while
 * `AccountNotePort::instance()` falls back to the built-in object.
 */
#include "ui/screens/home/NoticePorts.h"

#include "backend/ApiClient.h"
#include "backend/SessionSync.h"
#include "ui/shell/UrlLauncher.h"

#include <memory>

namespace vornak {

namespace {

UpdateCardPort* g_updatePort = nullptr;
AccountNotePort* g_notePort = nullptr;

class ProcessAccountNotePort final : public AccountNotePort {
public:
    AccountStatusInput status() const override {
        return accountStatusInputOf(SessionSync::instance(), ApiClient::instance());
    }
    QCoro::Task<> refresh() override { co_await SessionSync::instance().sync(false); }
    Subscription watch(std::function<void()> changed) override {
        // Both subscriptions share one callback, so `changed` may run twice when one refresh moves
        // both observables; it must tolerate repeats.
        auto shared = std::make_shared<std::function<void()>>(std::move(changed));
        auto a = std::make_shared<Subscription>(
            SessionSync::instance().syncCounter().subscribe([shared](const qint64&) { (*shared)(); }));
        auto b = std::make_shared<Subscription>(
            SessionSync::instance().dataVersion().subscribe([shared](const qint64&) { (*shared)(); }));
        return Subscription([a, b]() {
            a->reset();
            b->reset();
        });
    }
};

}  // namespace

UpdateCardPort* UpdateCardPort::instance() { return g_updatePort; }
void UpdateCardPort::setInstance(UpdateCardPort* port) { g_updatePort = port; }

bool UpdateCardPort::openArchiveLink(const AppUpdateInfo& info) {
    const QString address = info.releasePageUrl.toString();
    // The check comes first and `&&` stops there, so a refused address never reaches the virtual
    // `openExternal`.
    return isOpenableUpdateAddress(address) && openExternal(address);
}

bool UpdateCardPort::openExternal(const QString& address) { return UrlLauncher::instance().openExternal(address); }

AccountNotePort& AccountNotePort::instance() {
    static ProcessAccountNotePort process;
    return g_notePort ? *g_notePort : process;
}
void AccountNotePort::setInstance(AccountNotePort* port) { g_notePort = port; }

}  // namespace vornak
