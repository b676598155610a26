// vornak-fake-backend: runs the fake backend on a chosen port, so the app can be tried by hand
// against it. Its CA is written to a file (trust it in the client under test) and its key pin is
// printed (put it into the build settings of that client), with the keys of its signed endpoint
// document and of its envelope edge ("/sec"). It also serves that document as
// "app/endpoints.json" and, for each --domain, as TXT records through its DoH resolver role
// ("/dns-query", JSON and wire form).
#include "fake-backend/FakeAccount.h"
#include "fake-backend/FakeBackend.h"
#include "fake-backend/FakeInbox.h"
#include "fake-backend/FakeRelease.h"
#include "fake-backend/FakeResolver.h"
#include "fake-backend/FakeSecureEdge.h"
#include "fake-backend/FakeSigner.h"
#include "fake-backend/TestPki.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornak-fake-backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("HTTPS stand-in for the Vornak backend on 127.0.0.1"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."), QStringLiteral("N"),
                                  QStringLiteral("0"));
    QCommandLineOption caOption(QStringLiteral("ca-out"), QStringLiteral("Write the CA certificate (PEM) to FILE."),
                                QStringLiteral("FILE"));
    QCommandLineOption caDirOption(QStringLiteral("ca-dir"),
                                   QStringLiteral("Keep the CA in DIR (made on first use), so it is trusted once."),
                                   QStringLiteral("DIR"));
    QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Extra DNS name on the certificate."),
                                  QStringLiteral("NAME"));
    QCommandLineOption domainOption(QStringLiteral("domain"),
                                    QStringLiteral("Publish the signed endpoint document as TXT records of DOMAIN."),
                                    QStringLiteral("DOMAIN"));
    QCommandLineOption installerOption(QStringLiteral("installer"),
                                       QStringLiteral("Offer FILE as the app's installer (\"/app/windows-latest\")."),
                                       QStringLiteral("FILE"));
    QCommandLineOption tagOption(QStringLiteral("release-tag"), QStringLiteral("The offered release's tag."),
                                 QStringLiteral("TAG"), QStringLiteral("v99.0.0"));
    parser.addOptions({portOption, caOption, caDirOption, hostOption, domainOption, installerOption, tagOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream out(stdout);
    if (!ok || port > 65535) {
        QTextStream(stderr) << "bad --port\n";
        return 2;
    }
    std::unique_ptr<vornak::fake::TestPki> pki = parser.isSet(caDirOption)
                                                     ? vornak::fake::TestPki::loadOrCreate(parser.value(caDirOption))
                                                     : std::make_unique<vornak::fake::TestPki>();
    if (!pki) {
        QTextStream(stderr) << "cannot use the CA folder " << parser.value(caDirOption) << "\n";
        return 1;
    }
    vornak::fake::FakeBackend::Options options;
    for (const QString& h : parser.values(hostOption)) options.dnsNames << h;
    vornak::fake::FakeBackend backend(*pki, options);
    if (!backend.start(static_cast<quint16>(port))) {
        QTextStream(stderr) << "cannot listen on port " << port << "\n";
        return 1;
    }
    // One signed-in account with two servers; sign in by storing its token pair in the client.
    vornak::fake::FakeAccount account(backend);
    account.session = vornak::fake::FakeAccount::sessionWithServers({QStringLiteral("de-1"), QStringLiteral("nl-1")});
    // Its events feed and support conversation, with one of each to start from.
    vornak::fake::FakeInbox inbox(backend, account);
    inbox.addEvent(1, QStringLiteral("Welcome"), QStringLiteral("Your account is ready."));
    inbox.addReply(1, QStringLiteral("Hello! Write to us if anything does not work."));

    // The bootstrap's view: a signed document that lists this backend, as a static file and as
    // chunked, compressed TXT records of each domain.
    vornak::fake::FakeSigner signer;
    vornak::fake::FakeSecureEdge edge(backend);
    vornak::fake::FakeResolver resolver(backend);
    const vornak::Json container =
        signer.signedDocument(vornak::fake::FakeSigner::endpointDocument(1, {backend.origin()}));
    const QString pack = vornak::fake::FakeSigner::packText(container, true);
    vornak::fake::routeStaticPack(backend, pack);
    for (const QString& domain : parser.values(domainOption)) resolver.publishPack(domain, pack, 3, true);
    account.appConfig = vornak::Json{{"endpoints_signed", container["doc"]},
                                     {"endpoints_sig", container["sig"]},
                                     {"support_url", "https://vornak.example/support"}};
    if (parser.isSet(caOption)) {
        QFile f(parser.value(caOption));
        if (!f.open(QIODevice::WriteOnly)) {
            QTextStream(stderr) << "cannot write " << parser.value(caOption) << "\n";
            return 1;
        }
        f.write(pki->caPem());
    }
    out << "listening on " << backend.origin() << "\n";
    out << "account tokens " << account.accessToken << " " << account.refreshToken << "\n";
    out << "spki pin " << backend.pin() << "\n";
    out << "document key " << signer.publicKey() << "\n";
    out << "envelope keys " << edge.publicKey(1) << " " << edge.publicKey(2) << "\n";
    out << "resolver " << resolver.address() << "\n";
    out << "sign in as " << account.email << " / " << account.password << "\n";
    if (parser.isSet(installerOption)) {
        const auto release = vornak::fake::routeRelease(backend, parser.value(installerOption), parser.value(tagOption));
        out << "installer " << release.url << " sha256 " << release.sha256 << " size " << release.size << "\n";
    }
    out.flush();
    return app.exec();
}
