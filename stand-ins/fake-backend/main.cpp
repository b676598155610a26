// vornak-fake-backend: runs the fake backend on a chosen port, so the app can be tried by hand
// against it. Its CA is written to a file (trust it in the client under test) and its key pin is
// printed (put it into the build settings of that client), with the keys of its signed endpoint
// document and of its envelope edge ("/sec"). It also serves that document as
// "app/endpoints.json" and, for each --domain, as TXT records through its DoH resolver role
// ("/dns-query", JSON and wire form).
#include "fake-backend/FakeRelease.h"
#include "fake-backend/FakeService.h"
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
    vornak::fake::FakeService service(*pki, options);
    if (!service.start(static_cast<quint16>(port), parser.values(domainOption))) {
        QTextStream(stderr) << "cannot listen on port " << port << "\n";
        return 1;
    }
    if (parser.isSet(caOption)) {
        QFile f(parser.value(caOption));
        if (!f.open(QIODevice::WriteOnly)) {
            QTextStream(stderr) << "cannot write " << parser.value(caOption) << "\n";
            return 1;
        }
        f.write(pki->caPem());
    }
    service.printSettings(out);
    if (parser.isSet(installerOption)) {
        const auto release = vornak::fake::routeRelease(service.backend, parser.value(installerOption), parser.value(tagOption));
        out << "installer " << release.url << " sha256 " << release.sha256 << " size " << release.size << "\n";
    }
    out.flush();
    return app.exec();
}
