#include "RunnerMain.h"

#include "HandOver.h"
#include "ProcessWait.h"
#include "StartMode.h"
#include "desktop/InstanceLocks.h"
#include "entry/EngineHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vornak::runner {

QStringList entrypointArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    return arguments;
}

namespace {

// The "data" folder beside the program (the program's own folder, read before Qt exists).
QString dataFolder(const char* argv0) {
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    QString program = self.exists() ? self.canonicalFilePath() : QString::fromLocal8Bit(argv0);
    return QFileInfo(program).absoluteDir().filePath(QStringLiteral("data"));
}

}  // namespace

int runRunner(int argc, char** argv, AppEntry entry) {
    // Copy the arguments first: the Qt application object removes the ones it reads itself.
    const QStringList arguments = entrypointArguments(argc, argv);
    std::vector<std::string> raw(argv + 1, argv + argc);
    const StartDecision decision = decideStartMode(raw);

    if (decision.mode == StartMode::NetworkCleanup) {
        if (decision.afterPid != 0) waitForProcessExit(decision.afterPid);
        // Held for the whole run, and taken before the look for a normal instance: one that starts
        // after the look finds the lock held and waits with its network changes until the old ones
        // are undone.
        locks::holdNetworkCleanupLock();
        if (decision.afterPid != 0 && locks::normalInstanceRunning()) return exit_code::kNormalInstanceBack;
    } else if (decision.mode == StartMode::Normal) {
        if (locks::claimSingleInstance() == locks::AcquireResult::HeldElsewhere) {
            QCoreApplication core(argc, argv);
            requestShowAndRaise();
            return exit_code::kAnotherInstance;
        }
    }

    QApplication::setApplicationName(QStringLiteral("Vornak"));
    QApplication::setOrganizationName(QStringLiteral("Vornak"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    EngineHost host;
    if (!host.create(dataFolder(argv[0]), arguments)) return exit_code::kWindowOrEngineFailed;
    HandOverServer handOver(host);
    if (decision.mode == StartMode::Normal) handOver.listen();

    entry(arguments);
    return app.exec();
}

}  // namespace vornak::runner
