// Stand-in application code for runner tests. Driven by the environment:
//   VORNAK_STANDIN_ARGS_FILE    receives the entry-point arguments as a JSON array of strings;
//   VORNAK_STANDIN_EVENTS_FILE  receives one line "handed-over visible=<0|1>" per hand-over;
//   VORNAK_STANDIN_EXIT_CODE    the code a special start (autostart request, clean-up) ends with;
//   VORNAK_STANDIN_EXIT_DELAY_MS how long a special start runs before it ends.
// A normal start keeps running with its window hidden, as the real application code would until
// its window is prepared.
#include "RunnerMain.h"
#include "entry/EngineHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QTimer>

namespace {

void writeFile(const QByteArray& variable, const QByteArray& text, QIODevice::OpenMode mode) {
    const QString path = qEnvironmentVariable(variable.constData());
    if (path.isEmpty()) return;
    QFile file(path);
    if (file.open(mode)) file.write(text);
}

void standInAppMain(const QStringList& arguments) {
    writeFile("VORNAK_STANDIN_ARGS_FILE", QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact),
              QIODevice::WriteOnly | QIODevice::Truncate);
    if (arguments.contains(QStringLiteral("--enable-autostart")) ||
        arguments.contains(QStringLiteral("--network-cleanup"))) {
        const int code = qEnvironmentVariableIntValue("VORNAK_STANDIN_EXIT_CODE");
        const int delay = qEnvironmentVariableIntValue("VORNAK_STANDIN_EXIT_DELAY_MS");
        QTimer::singleShot(delay, [code] { QCoreApplication::exit(code); });
        return;
    }
    if (auto* host = vornak::EngineHost::current()) {
        QObject::connect(host, &vornak::EngineHost::handedOver, [host] {
            const bool visible = host->window() && host->window()->isVisible();
            writeFile("VORNAK_STANDIN_EVENTS_FILE", QByteArray("handed-over visible=") + (visible ? "1" : "0") + "\n",
                      QIODevice::WriteOnly | QIODevice::Append);
        });
    }
}

}  // namespace

int main(int argc, char* argv[]) { return vornak::runner::runRunner(argc, argv, &standInAppMain); }
