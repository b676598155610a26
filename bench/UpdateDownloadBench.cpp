// The installer download and its check: a 200 MiB installer from the fake backend's own program
// (a process apart, so only the client's memory is measured) over TLS, streamed into the protected
// update folder and hashed through the held file. Reports the throughput and how far the client's
// peak memory rose above where it stood before (goal: under 32 MiB).
//
//   ./build/bin/bench_UpdateDownloadBench
#include "QtBenchMain.h"
#include "backend/ApiEndpointManager.h"
#include "backend/AppBuildConfig.h"
#include "backend/UpdateDownload.h"
#include "common/AppPaths.h"
#include "connect/UpdateService.h"
#include "fake-backend/TestPki.h"
#include "storage/KeyValueStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vornak;

namespace {

// The write loop below moves in blocks of 1 MiB, so this stays a whole number of MiB; otherwise
// the file would end up larger than this figure, which also feeds the throughput counter.
constexpr qint64 kInstallerBytes = 200LL * 1024 * 1024;

// Kibibytes of the process's resident set ("VmRSS") or its peak ("VmHWM").
qint64 statusKiB(const char* field) {
    // The field is passed with its colon, and one more character, the tab, is skipped after it.
    // For "VmRSS:" and the line "VmRSS:", tab, "51200 kB", mid(7) leaves "51200 kB", and the part
    // before the space gives 51200. A file that won't open or a missing field gives -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak to the current resident set (Linux 4.0 and later).
void resetPeak() {
    // Failure is silent here: the peak then still covers the whole life of the process, and the
    // growth read later can come out too high.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

bool writeInstaller(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1024 * 1024, '\0');
    // The factor 131 is odd, so 256 neighbouring bytes take 256 different values: 7, 138, 13 and
    // so on.
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    for (qint64 written = 0; written < kInstallerBytes; written += block.size()) {
        // Shifting by 20 turns the offset into the block number, 0 to 199 here. One byte tells at
        // most 256 blocks apart, so an installer above 256 MiB would repeat blocks.
        block[0] = static_cast<char>(written >> 20);  // no two blocks alike
        if (f.write(block) != block.size()) return false;
    }
    return true;
}

void BM_UpdateDownloadTwoHundredMebibytes(benchmark::State& state) {
    // Holds the installer, the CA, the preferences and the support folder. It is declared first,
    // so it is destroyed after the objects below that use its files.
    QTemporaryDir work;
    const QString installer = work.filePath(QStringLiteral("vornak-setup.exe"));
    if (!writeInstaller(installer)) return state.SkipWithError("cannot write the installer");
    // The backend gets this same folder through --ca-dir, so the CA is made here before that
    // process starts and both sides work from one CA.
    auto pki = fake::TestPki::loadOrCreate(work.filePath(QStringLiteral("ca")));
    if (!pki) return state.SkipWithError("no test CA");
    pki->trustProcessWide();

    QProcess backend;
    backend.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vornak-fake-backend"));
    backend.setArguments(
        {QStringLiteral("--ca-dir"), work.filePath(QStringLiteral("ca")), QStringLiteral("--installer"), installer});
    backend.start();
    QString origin, pin, url, sha;
    qint64 size = 0;
    QByteArray printed;
    QElapsedTimer waiting;
    waiting.start();
    // The installer line alone ends the wait with success, so the backend has to print its origin
    // and pin before that line or in the same read. Output is gathered and split again on each
    // pass, which joins an origin or pin line cut between two reads. The loop also ends after 120
    // s or when the process stops.
    while (url.isEmpty() && waiting.elapsed() < 120'000 && backend.state() != QProcess::NotRunning) {
        backend.waitForReadyRead(500);
        printed += backend.readAllStandardOutput();
        for (const QByteArray& raw : printed.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("listening on "))) origin = line.mid(13).trimmed();
            if (line.startsWith(QLatin1String("spki pin "))) pin = line.mid(9).trimmed();
            const auto m =
                QRegularExpression(QStringLiteral("^installer (\\S+) sha256 (\\S+) size (\\d+)")).match(line);
            if (m.hasMatch()) url = m.captured(1), sha = m.captured(2), size = m.captured(3).toLongLong();
        }
    }
    if (url.isEmpty()) return state.SkipWithError("the fake backend's program did not start");

    AppBuildConfig config;
    config.apiHost = QUrl(origin).authority();
    config.brandName = config.displayName = QStringLiteral("VORNAK");
    config.spkiPins = {pin};
    installAppBuildConfig(config);
    AppPaths::setSupportDir(work.path());
    KeyValueStore store(work.filePath(QStringLiteral("prefs.json")));
    ApiEndpointManager manager(store);

    UpdateService::Parts parts;
    // The lambda holds the manager by reference, so the manager is declared before the service and
    // outlives it.
    parts.download = [&manager](QUrl u, QString path, UpdateProgress progress) {
        return downloadUpdateFile(std::move(u), std::move(path), std::move(progress), manager);
    };
    // Verified through the held file as always; only the start itself is left out.
    parts.launch = [](const InstallerLaunchRequest& r) {
        HeldInstaller held(r.path);
        std::string digest;
        std::int64_t length = 0;
        if (held.opened() != InstallerLaunchOutcome::started || !held.digest(&digest, &length)) return held.opened();
        return digest == r.sha256 && length == r.sizeBytes ? InstallerLaunchOutcome::started
                                                           : InstallerLaunchOutcome::mismatch;
    };
    parts.log = [](const QString&) {};
    UpdateService service(std::move(parts));
    AppUpdateInfo info;
    info.installerUrl = QUrl(url);
    info.sha256 = sha;
    info.sizeBytes = size;

    qint64 growthKiB = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The resident set is read first and the peak is then reset down to it, so the difference
        // taken after the run is the rise of this iteration alone. With 61440 KiB before and a
        // peak of 73728 KiB, the growth is 12288 KiB, reported as 12 MiB.
        const qint64 before = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        const AppUpdateInstallResult result = bench::finish(service.installUpdate(info));
        seconds += timer.nsecsElapsed() / 1e9;
        // Keeps the worst iteration, not the average, because the goal is a ceiling.
        growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
        if (result != AppUpdateInstallResult::started) {
            state.SkipWithError(result == AppUpdateInstallResult::downloadFailed ? "the download failed" : "the installer did not pass its check");
            break;
        }
    }
    // Uses the seconds summed around the install call, which leave out the reads of the process
    // status. Three runs taking 4 s together give 600 / 4 = 150 MiB/s.
    state.counters["MiB_per_s"] =
        static_cast<double>(kInstallerBytes) * static_cast<double>(state.iterations()) / (1024.0 * 1024.0) / seconds;
    state.counters["peak_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
    backend.kill();
    // Waits for the killed process to be gone before its QProcess object and the folder it serves
    // from are destroyed.
    backend.waitForFinished();
    resetAppBuildConfig();
    AppPaths::reset();
}
// The count is fixed, so the library does not choose its own number of 200 MiB transfers.
BENCHMARK(BM_UpdateDownloadTwoHundredMebibytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

VORNAK_QT_BENCHMARK_MAIN()
