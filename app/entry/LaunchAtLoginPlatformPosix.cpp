// Start at login off Windows: the program, system folder and user in the form the Windows tools
// expect, and a Run key that is always empty.
#include "entry/LaunchAtLogin.h"
#include "entry/win32/LaunchAtLoginApi.h"

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

namespace vornak {
namespace {

class EmptyRunKeyRegistry final : public RunKeyRegistry {
public:
    Expected<std::optional<QString>> readRunValue(const QString&) override { return std::optional<QString>{}; }
    Status deleteRunValue(const QString&) override { return {}; }
};

}  // namespace

QString posixUserSid(unsigned uid) { return QStringLiteral("S-1-5-21-0-0-0-%1").arg(uid); }

std::unique_ptr<RunKeyRegistry> createRunKeyRegistry() { return std::make_unique<EmptyRunKeyRegistry>(); }

win32::LogonProcess runningLogonProcess() {
    return win32::LogonProcess{QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString(),
                               L"C:\\Windows\\System32", qEnvironmentVariable("USER").toStdWString(),
                               posixUserSid(::getuid()).toStdWString()};
}

}  // namespace vornak
