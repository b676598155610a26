#pragma once
// An app update as the release check hands it to the screens, for the update screens' tests.
#include "backend/AppUpdateInfo.h"

namespace vornak::test {

inline AppUpdateInfo sampleRelease(const QString& version = QStringLiteral("26.12.0"),
                                   const QString& notes = QStringLiteral("## What is new\n\n- Faster start")) {
    AppUpdateInfo info;
    info.currentVersion = QStringLiteral("26.11.10");
    info.version = version;
    info.notes = notes;
    info.releasePageUrl = QUrl(QStringLiteral("https://vornak.example/releases/") + version);
    info.installerUrl = QUrl(QStringLiteral("https://api.vornak.example/files/setup-") + version + QStringLiteral(".exe"));
    info.sha256 = QString(64, QLatin1Char('a'));
    return info;
}

}  // namespace vornak::test
