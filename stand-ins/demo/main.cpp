// vornak-demo: the whole road on loopback in one command (scripts/run --demo). It starts the fake
// service, the entries' nodes and the web page (DemoWorld), makes a stand-in Windows tools folder,
// and starts the program of this test build with the build settings and the CA of that service
// (the test-only switches of app/entry/StandInBackend.h). Everything ends when the program ends;
// an interrupt ends the program first. All files stay in the demo's folder:
//   <folder>/app            the program's application support folder (new on every start)
//   <folder>/tools          the stand-in Windows tools
//   <folder>/runtime        the program's session folder (its single-instance lock)
//   <folder>/build-settings.json, ca.pem, demo.json (what a driving script needs), program.log
//
//   vornak-demo --folder DIR [--program FILE] [program arguments...]
#include "DemoWorld.h"
#include "windows-tools/WindowsSide.h"

#include "common/Json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vornak;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

// Whole or not at all: a script may read the file as soon as it is there.
bool writeFile(const QString& path, const QByteArray& content) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && f.commit();
}

// The local HTTP proxy of the running core, as "curl" takes it, from the configuration the
// program wrote for it: its first HTTP inbound with that inbound's user.
QString proxyOfRun(const QString& configFile) {
    QFile f(configFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto config = parseJson(f.readAll());
    if (!config || !config->contains("inbounds") || !(*config)["inbounds"].is_array()) return {};
    for (const Json& inbound : (*config)["inbounds"]) {
        if (inbound.value("protocol", "") != "http" || !inbound.contains("port")) continue;
        QString auth;
        const Json users = inbound.value("settings", Json::object()).value("users", Json::array());
        if (users.is_array() && !users.empty()) {
            auth = QString::fromStdString(users[0].value("user", "")) + QLatin1Char(':') +
                   QString::fromStdString(users[0].value("pass", "")) + QLatin1Char('@');
        }
        const Json& port = inbound["port"];
        const QString portText = port.is_number() ? QString::number(port.get<int>()) : QString::fromStdString(port.get<std::string>());
        return QStringLiteral("http://") + auth + inbound.value("listen", std::string("127.0.0.1")).c_str() +
               QLatin1Char(':') + portText;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornak-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Vornak program against a fake service on loopback"));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("The demo's own folder."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption programOption(
        QStringLiteral("program"), QStringLiteral("The program to start (default: vornak beside this one)."),
        QStringLiteral("FILE"), QCoreApplication::applicationDirPath() + QStringLiteral("/vornak"));
    parser.addOptions({folderOption, programOption});
    parser.addPositionalArgument(QStringLiteral("arguments"), QStringLiteral("Passed on to the program."));
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(folderOption)) {
        err << "vornak-demo: --folder is needed\n";
        return 2;
    }
    const QDir folder(QDir(parser.value(folderOption)).absolutePath());
    const QString program = QFileInfo(parser.value(programOption)).absoluteFilePath();
    if (!QFileInfo(program).isExecutable()) {
        err << "vornak-demo: " << program << " is not a program\n";
        return 2;
    }

    // A new start each time: the program's folders go; the demo's own files are written again.
    for (const char* sub : {"app", "tools", "runtime"}) QDir(folder.filePath(QString::fromLatin1(sub))).removeRecursively();
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    if (!folder.mkpath(QStringLiteral("app")) || !folder.mkpath(QStringLiteral("runtime")) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        err << "vornak-demo: cannot make the folders in " << folder.path() << "\n";
        return 1;
    }

    demo::DemoWorld world;
    if (!world.start()) {
        err << "vornak-demo: no loopback listener could be had\n";
        return 1;
    }
    const QString settingsFile = folder.filePath(QStringLiteral("build-settings.json"));
    const QString caFile = folder.filePath(QStringLiteral("ca.pem"));
    const QString tools = folder.filePath(QStringLiteral("tools"));
    const QString toolsProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/vornak-windows-tools");
    if (!writeFile(settingsFile, world.buildSettings()) || !writeFile(caFile, world.caPem()) ||
        !standin::makeStandInToolsFolder(tools, toolsProgram, {})) {
        err << "vornak-demo: cannot write the demo's files in " << folder.path() << "\n";
        return 1;
    }

    QProcess vornak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORNAK_DATA_DIR"), folder.filePath(QStringLiteral("app")));
    env.insert(QStringLiteral("VORNAK_STANDIN_BUILD_SETTINGS"), settingsFile);
    env.insert(QStringLiteral("VORNAK_STANDIN_CA"), caFile);
    env.insert(QStringLiteral("VORNAK_STANDIN_TOOLS"), tools);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    vornak.setProcessEnvironment(env);
    vornak.setStandardOutputFile(folder.filePath(QStringLiteral("program.log")));
    vornak.setProcessChannelMode(QProcess::MergedChannels);
    // The program ends with the demo, however the demo ends.
    vornak.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    vornak.start(program, parser.positionalArguments());
    if (!vornak.waitForStarted(30'000)) {
        err << "vornak-demo: " << program << " did not start: " << vornak.errorString() << "\n";
        return 1;
    }
    // Written once the program runs, so a script that waits for it finds everything in place.
    Json facts = parseJson(world.facts()).valueOr(Json::object());
    facts["programPid"] = vornak.processId();
    facts["programLog"] = folder.filePath(QStringLiteral("program.log")).toStdString();
    facts["supportFolder"] = folder.filePath(QStringLiteral("app")).toStdString();
    writeFile(folder.filePath(QStringLiteral("demo.json")), QByteArray::fromStdString(facts.dump(2)) + '\n');

    const fake::FakeService& service = world.service();
    out << "Vornak demo: the fake service, four entries and a web page on loopback; all of it ends with the program.\n"
        << "  sign in as:  " << service.account.email << "  /  " << service.account.password << "\n"
        << "  entries:     Frankfurt and Helsinki (quick nodes), Berlin (a slow node), Amsterdam (its node is dead)\n"
        << "  web page:    " << world.web().url() << " (the curl line to fetch it through the tunnel follows once connected)\n"
        << "  relayed:     " << world.web().url(QStringLiteral("/nodes")) << " (bytes each node carried)\n"
        << "  program log: " << folder.filePath(QStringLiteral("program.log")) << "\n"
        << "Try: pick a language, sign in, press the knob, fetch the page, disconnect.\n";
    out.flush();

    // The curl line of each run, once its configuration is in place.
    const QString runConfig = folder.filePath(QStringLiteral("app/run/xray.json"));
    QString shownProxy;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString proxy = QFileInfo::exists(runConfig) ? proxyOfRun(runConfig) : QString();
        if (proxy.isEmpty() || proxy == shownProxy) return;
        shownProxy = proxy;
        out << "once connected, fetch the page through the tunnel:  curl -x " << proxy << " " << world.web().url() << "\n";
        out.flush();
    });
    watch.start(500);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return 1;
    QSocketNotifier interrupted(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupted, &QSocketNotifier::activated, [&] {
        interrupted.setEnabled(false);
        vornak.terminate();
        if (!vornak.waitForFinished(10'000)) vornak.kill();
    });
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, onSignal);

    QObject::connect(&vornak, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit)
            out << "vornak-demo: the program ended with " << code << "\n";
        else
            out << "vornak-demo: the program was ended\n";
        out.flush();
        QCoreApplication::exit(status == QProcess::NormalExit ? code : 1);
    });
    return app.exec();
}
