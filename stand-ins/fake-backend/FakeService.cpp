#include "fake-backend/FakeService.h"

namespace vornak::fake {

FakeService::FakeService(const TestPki& pki, FakeBackend::Options options)
    : backend(pki, std::move(options)), account(backend), inbox(backend, account), edge(backend), resolver(backend) {
    account.session = FakeAccount::sessionWithServers({QStringLiteral("de-1"), QStringLiteral("nl-1")});
    inbox.addEvent(1, QStringLiteral("Welcome"), QStringLiteral("Your account is ready."));
    inbox.addReply(1, QStringLiteral("Hello! Write to us if anything does not work."));
}

bool FakeService::start(quint16 port, const QStringList& domains) {
    if (!backend.start(port)) return false;
    // The bootstrap's view: a signed document that lists this backend, as a static file and as
    // chunked, compressed TXT records of each domain.
    const Json container = signer.signedDocument(FakeSigner::endpointDocument(1, {backend.origin()}));
    const QString pack = FakeSigner::packText(container, true);
    routeStaticPack(backend, pack);
    for (const QString& domain : domains) resolver.publishPack(domain, pack, 3, true);
    account.appConfig = Json{{"endpoints_signed", container["doc"]},
                             {"endpoints_sig", container["sig"]},
                             {"support_url", "https://vornak.example/support"}};
    return true;
}

void FakeService::printSettings(QTextStream& out) const {
    out << "listening on " << backend.origin() << "\n";
    out << "account tokens " << account.accessToken << " " << account.refreshToken << "\n";
    out << "spki pin " << backend.pin() << "\n";
    out << "document key " << signer.publicKey() << "\n";
    out << "envelope keys " << edge.publicKey(1) << " " << edge.publicKey(2) << "\n";
    out << "resolver " << resolver.address() << "\n";
    out << "sign in as " << account.email << " / " << account.password << "\n";
}

}  // namespace vornak::fake
