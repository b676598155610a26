// The stand-in Windows tools: answers as powershell.exe and route.exe from a stand-in tools folder
// (a link of either name to this program), over the state file "windows-side.json" of that folder,
// with the emulator of WindowsSide.h. Calls may come at the same time (the guards run their routes
// in parallel), so each one holds a lock on the state file while it reads, changes and writes it;
// a call that finds it held waits until it is released (no polling pause), as the real tools,
// which share no lock, do not wait at all.
//
//   vornak-windows-tools install <folder>   makes a tools folder with a fresh state (no policy key,
//                                           no values, no routes)
//
// The state file's switches (see WindowsSideState): "faults" {"policy", "restore", "route"} each
// "none", "fail", "silent" or "hang"; "refusedAdds" and "refusedDeletes" (addresses whose route add
// or delete fails); "failingDeletes" (so many of the next route deletes fail); "delayMs" (each call waits so long first); "killCallerAt" n with
// "killAfterChange": the n-th call (counted over both tools, from 1) ends the process that started
// it with SIGKILL, before it changes anything (false) or right after (true). "calls" lists every
// call in order.
#include "WindowsSide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vornak::standin;

namespace {

// The tools folder: beside route.exe, two levels above WindowsPowerShell/v1.0/powershell.exe.
QString toolsFolderOf(const QString& program, const QString& tool) {
    QDir folder = QFileInfo(program).absoluteDir();
    if (tool == QLatin1String("powershell.exe")) {
        folder.cdUp();
        folder.cdUp();
    }
    return folder.absolutePath();
}

// The state file's lock, held from its construction until unlock() or the end of the process.
class StateLock {
public:
    explicit StateLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~StateLock() { unlock(); }
    bool lock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0; }
    void unlock() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Hangs until the caller's time limit kills this process, or its caller is gone.
int hangUntilEnded() {
    const pid_t caller = ::getppid();
    for (int i = 0; i < 6000 && ::getppid() == caller; ++i) QThread::msleep(100);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString program = QString::fromLocal8Bit(argv[0]);
    const QString tool = emulatedToolName(program);
    if (tool.isEmpty()) {
        if (arguments.size() == 2 && arguments[0] == QLatin1String("install"))
            return makeStandInToolsFolder(arguments[1], QCoreApplication::applicationFilePath(), {}) ? 0 : 1;
        std::fprintf(stderr, "usage: vornak-windows-tools install <folder>\n");
        return 2;
    }

    const QString folder = toolsFolderOf(program, tool);
    if (const qint64 delayMs = readStandInState(folder).delayMs; delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
    StateLock lock(folder + QStringLiteral("/windows-side.lock"));
    if (!lock.lock()) {
        std::fprintf(stderr, "%s: cannot lock the stand-in state\n", qPrintable(tool));
        return 1;
    }
    WindowsSideState state = readStandInState(folder);
    const bool killsCaller = state.killCallerAt > 0 && state.killCallerAt == state.calls.size() + 1;
    if (killsCaller && !state.killAfterChange) {
        state.calls << tool + QStringLiteral(" killed its caller before the change");
        writeStandInState(folder, state);
        lock.unlock();
        ::kill(::getppid(), SIGKILL);
        return 1;
    }
    const ToolAnswer answer = answerToolCall(state, tool, arguments);
    writeStandInState(folder, state);
    lock.unlock();
    if (killsCaller) {
        ::kill(::getppid(), SIGKILL);
        return 1;
    }
    if (answer.hangs) return hangUntilEnded();
    std::fwrite(answer.standardOutput.constData(), 1, static_cast<size_t>(answer.standardOutput.size()), stdout);
    std::fwrite(answer.standardError.constData(), 1, static_cast<size_t>(answer.standardError.size()), stderr);
    return answer.exitCode;
}
