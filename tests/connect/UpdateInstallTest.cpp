// The installer's download, verification and start over TLS against the fake backend, which stands
// as the built-in API host: the streamed body in each framing, the digest and size checks, the
// addresses that are never asked, the second route through the current endpoint, and the folder
// and file that nobody else may plant or swap.
#include "backend/ApiEndpointManager.h"
#include "backend/BackendTestSupport.h"
#include "backend/UpdateDownload.h"
#include "common/Crypto.h"
#include "connect/UpdateService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

using namespace vornak;
using namespace vornak::test;
using fake::FakeRequest;
using fake::FakeStream;

namespace {

QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of the zlib
    // ones, to match the Content-Encoding sent with the body.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so the single Z_FINISH call below can end the stream
    // without running out of room.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))) + 64, '\0');
    // The cast is needed because next_in is not const by default; deflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

}  // namespace

// Joins the real UpdateService and the real download function to a local TLS server, and replaces
// only the start of the installer by default. A test shapes the answer through served, framing,
// extraHeaders and failDirect, describes the release with info(), runs install(), and then looks
// at the result, the folder, the launches and the server's records.
class UpdateInstallTest : public ::testing::Test {
protected:
    UpdateInstallTest() : backend(test::sharedPki()) {
        EXPECT_TRUE(backend.start());
        installAppBuildConfig(test::BackendEnv::settings(backend.hostPort(QStringLiteral("127.0.0.1")),
                                                         {backend.hostPort(QStringLiteral("localhost"))},
                                                         {backend.pin()}));
        manager = std::make_unique<ApiEndpointManager>(env.store);
        serve(QStringLiteral("setup.exe"));
        UpdateService::Parts p;
        p.prefs = nullptr;
        p.download = [this](QUrl url, QString path, UpdateProgress progress) {
            return downloadUpdateFile(std::move(url), std::move(path), std::move(progress), *manager);
        };
        // Records the start; the checks it stands for are the real call's own (tested below).
        p.launch = [this](const InstallerLaunchRequest& r) {
            launches << r;
            if (useRealLaunch) return launchVerifiedInstaller(r);
            QFile f(QString::fromStdString(r.path));
            if (!f.open(QIODevice::ReadOnly)) return InstallerLaunchOutcome::missing;
            const QByteArray bytes = f.readAll();
            // The digest comparison is case-sensitive, so the upper-case digest case can end in
            // started only if the service hands the digest over in lower case. A size below 1
            // means unknown and is skipped.
            if (crypto::sha256Hex(bytes).toStdString() != r.sha256 || (r.sizeBytes >= 1 && bytes.size() != r.sizeBytes))
                return InstallerLaunchOutcome::mismatch;
            startedPaths << QString::fromStdString(r.path);
            return InstallerLaunchOutcome::started;
        };
        p.log = env.logSink();
        service = std::make_unique<UpdateService>(std::move(p));
    }

    // "/files/<name>" serves the body in the framing and with the headers of the moment; the direct
    // address (no TLS server name: an IP address) can be made to answer 503.
    void serve(const QString& name) {
        // The handler reads the members when a request arrives, so a test can change the body or
        // framing after the route is set up, without registering it again.
        backend.routeStream("GET", QStringLiteral("/files/") + name, [this](const FakeRequest& r) {
            FakeStream s;
            if (r.serverName.isEmpty() && failDirect) s.status = 503;
            s.body = served;
            s.length = framing;
            s.headers = extraHeaders;
            return s;
        });
    }

    // Digest and size come from the body passed in, not from what is served. This lets the gzip
    // case serve compressed bytes while the release describes the unpacked file.
    AppUpdateInfo info(const QByteArray& body, const QString& name = QStringLiteral("setup.exe")) {
        AppUpdateInfo i;
        i.version = QStringLiteral("2.0.0");
        i.installerUrl = QUrl(backend.origin() + QStringLiteral("/files/") + name);
        i.sha256 = crypto::sha256Hex(body);
        i.sizeBytes = body.size();
        // Inside the quotes the doubled backslash before the closing quote stands for one
        // backslash, so the second argument ends in a backslash and does not swallow the word
        // after it.
        i.installerArgs = QStringLiteral(R"(/S "/D=C:\Program Files\Vornak\\" plain)");
        return i;
    }

    AppUpdateInstallResult install(const AppUpdateInfo& i) {
        // Cleared for each run, so the last entry belongs to this download.
        progress.clear();
        auto task = service->installUpdate(i, [this](qint64 got, qint64 total) { progress << std::pair{got, total}; });
        return resultOf(task);
    }
    QString folder() const { return env.dir.file(QStringLiteral("vornak-update")); }
    // Counts requests on both routes, but only under /files/; a request for another path does not
    // show here.
    int fileRequests() const {
        int n = 0;
        for (const auto& r : backend.requests()) n += r.path.startsWith(QLatin1String("/files/"));
        return n;
    }

    test::BackendEnv env;
    fake::FakeBackend backend;
    std::unique_ptr<ApiEndpointManager> manager;
    // Declared after manager and so destroyed before it, since the download lambda dereferences
    // manager.
    std::unique_ptr<UpdateService> service;
    // 307217 bytes, deliberately no multiple of 1024, so a copy in such blocks ends with a partial
    // one.
    QByteArray served = FakeStream::filler(300 * 1024 + 17);
    FakeStream::Length framing = FakeStream::Length::exact;
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    bool failDirect = false;
    bool useRealLaunch = false;
    QList<InstallerLaunchRequest> launches;
    QStringList startedPaths;
    QList<std::pair<qint64, qint64>> progress;
};

TEST_F(UpdateInstallTest, AGoodFileStartsFromTheProtectedFolderInEveryFraming) {
    struct Case {
        const char* name;
        FakeStream::Length framing;
        bool gzipped;
        qint64 total;
    };
    // Keeps the plain bytes, because served is overwritten with compressed ones in the gzip case.
    const QByteArray file = served;
    // The total reported to progress is -1 whenever the final size cannot be told from the
    // headers. That includes gzip: its Content-Length counts compressed bytes, while progress
    // counts unpacked ones.
    const Case cases[] = {
        {"length", FakeStream::Length::exact, false, file.size()},
        {"chunked", FakeStream::Length::chunked, false, -1},
        {"to the close", FakeStream::Length::none, false, -1},
        {"gzip", FakeStream::Length::exact, true, -1},
    };
    for (const Case& c : cases) {
        framing = c.framing;
        served = c.gzipped ? gzip(file) : file;
        extraHeaders.clear();
        if (c.gzipped) extraHeaders << std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip");
        startedPaths.clear();
        EXPECT_EQ(install(info(file)), AppUpdateInstallResult::started) << c.name;
        const QString path = QDir(folder()).filePath(QStringLiteral("setup.exe"));
        EXPECT_EQ(startedPaths, QStringList{path}) << c.name;
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(kept.readAll(), file) << c.name;
        ASSERT_FALSE(progress.isEmpty()) << c.name;
        EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>{file.size(), c.total})) << c.name;
    }
    EXPECT_EQ(launches.last().args, (std::vector<std::string>{"/S", R"(/D=C:\Program Files\Vornak\)", "plain"}));
    EXPECT_EQ(launches.last().sha256, crypto::sha256Hex(file).toStdString());
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place would be examined itself. The
    // mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
    ASSERT_EQ(::lstat(folder().toStdString().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(UpdateInstallTest, IntegrityAndAddressFailures) {
    const QByteArray file = served;
    struct Case {
        const char* name;
        std::function<void(AppUpdateInfo&)> change;
        AppUpdateInstallResult result;
        bool asked;  // the file was requested
    };
    // The asked flag separates what is refused up front from what needs the bytes. A malformed
    // digest, plain http, another host or a store release must end before any file request, even
    // though localhost is answered by the same server. The last case shows false only because its
    // path lies outside /files/.
    const Case cases[] = {
        {"wrong digest", [](AppUpdateInfo& i) { i.sha256 = QString(64, QLatin1Char('0')); },
         AppUpdateInstallResult::integrityFailed, true},
        {"wrong size", [](AppUpdateInfo& i) { i.sizeBytes += 1; }, AppUpdateInstallResult::integrityFailed, true},
        {"size 0 is not checked", [](AppUpdateInfo& i) { i.sizeBytes = 0; }, AppUpdateInstallResult::started, true},
        {"upper-case digest", [](AppUpdateInfo& i) { i.sha256 = i.sha256.toUpper(); }, AppUpdateInstallResult::started,
         true},
        {"63 digits", [](AppUpdateInfo& i) { i.sha256.chop(1); }, AppUpdateInstallResult::integrityFailed, false},
        {"65 digits", [](AppUpdateInfo& i) { i.sha256 += QLatin1Char('a'); }, AppUpdateInstallResult::integrityFailed,
         false},
        {"no digest", [](AppUpdateInfo& i) { i.sha256.clear(); }, AppUpdateInstallResult::integrityFailed, false},
        {"not hex", [](AppUpdateInfo& i) { i.sha256 = QString(64, QLatin1Char('g')); },
         AppUpdateInstallResult::integrityFailed, false},
        {"http", [](AppUpdateInfo& i) { i.installerUrl.setScheme(QStringLiteral("http")); },
         AppUpdateInstallResult::downloadFailed, false},
        {"another host", [](AppUpdateInfo& i) { i.installerUrl.setHost(QStringLiteral("localhost")); },
         AppUpdateInstallResult::downloadFailed, false},
        {"store", [](AppUpdateInfo& i) { i.isStore = true; }, AppUpdateInstallResult::useBrowser, false},
        {"missing file",
         [this](AppUpdateInfo& i) { i.installerUrl = QUrl(backend.origin() + QStringLiteral("/nothing/x.exe")); },
         AppUpdateInstallResult::downloadFailed, false},
    };
    for (const Case& c : cases) {
        AppUpdateInfo i = info(file);
        c.change(i);
        // The server's records pile up over the cases, so each case compares against its own
        // starting count.
        const int before = fileRequests();
        EXPECT_EQ(install(i), c.result) << c.name;
        EXPECT_EQ(fileRequests() > before, c.asked) << c.name;
        const bool kept = QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("setup.exe")));
        // A file that fails its checks must not stay in the folder; only a started one remains.
        EXPECT_EQ(kept, c.result == AppUpdateInstallResult::started) << c.name;
        // Removed so that the next case's existence check cannot be satisfied by this leftover.
        if (c.result == AppUpdateInstallResult::started)
            QFile::remove(QDir(folder()).filePath(QStringLiteral("setup.exe")));
    }
}

TEST_F(UpdateInstallTest, ABrokenBodyLeavesNoFileAndTheCurrentEndpointWinsAfterAFailedDirectRoute) {
    framing = FakeStream::Length::exact;
    backend.routeStream("GET", QStringLiteral("/files/cut.exe"), [this](const FakeRequest&) {
        FakeStream s;
        s.body = served;
        // The connection closes after 102400 of the 307217 bytes.
        s.closeAfterBytes = 100 * 1024;
        return s;
    });
    EXPECT_EQ(install(info(served, QStringLiteral("cut.exe"))), AppUpdateInstallResult::downloadFailed);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("cut.exe"))));
    EXPECT_TRUE(launches.isEmpty());

    // The direct address answers 503; the mirror that is the current endpoint brings the file.
    failDirect = true;
    ApiEndpoint mirror;
    for (const ApiEndpoint& e : manager->endpoints())
        if (e.kind == QLatin1String("mirror")) mirror = e;
    // Without this check a missing mirror would leave an empty endpoint to be selected below.
    ASSERT_FALSE(mirror.url.isEmpty());
    manager->select(mirror);
    // Drops the records of the cut download, so both counts below cover this install alone.
    backend.clearRecords();
    EXPECT_EQ(install(info(served)), AppUpdateInstallResult::started);
    // The release address still names the direct host; the localhost server name proves that the
    // second attempt went to the mirror. The two file requests are the direct one answered 503 and
    // the mirror's.
    EXPECT_EQ(backend.serverNames().filter(QStringLiteral("localhost")).size(), 1);
    EXPECT_EQ(fileRequests(), 2);
}

TEST_F(UpdateInstallTest, PlantedLinksAreReplacedOrRefused) {
    QTemporaryDir elsewhere;
    const QString decoy = elsewhere.filePath(QStringLiteral("decoy"));
    ASSERT_TRUE(QDir().mkpath(decoy));
    // A link planted as the folder is replaced by the protected folder; the decoy stays empty.
    ASSERT_TRUE(QFile::link(decoy, folder()));
    EXPECT_EQ(install(info(served)), AppUpdateInstallResult::started);
    EXPECT_FALSE(QFileInfo(folder()).isSymLink());
    EXPECT_TRUE(QDir(decoy).isEmpty());

    // A link planted as the file is removed, not followed: the file it names stays as it was.
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    const QString path = QDir(folder()).filePath(QStringLiteral("setup.exe"));
    // The file from the install above has to go first, as QFile::link does not overwrite an
    // existing name.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_EQ(install(info(served)), AppUpdateInstallResult::started);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep"));

    // A link that appears after the download is refused by the start and removed.
    InstallerLaunchRequest r;
    r.path = path.toStdString();
    r.sha256 = crypto::sha256Hex(served).toStdString();
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path));
    // The linked file's content does not match the digest either, so refused instead of mismatch
    // shows that the link is rejected before any content is compared.
    EXPECT_EQ(launchVerifiedInstaller(r), InstallerLaunchOutcome::refused);
    // The result is ignored: the name may already be gone, and either way the next start must find
    // nothing.
    QFile::remove(path);
    EXPECT_EQ(launchVerifiedInstaller(r), InstallerLaunchOutcome::missing);
}

TEST_F(UpdateInstallTest, TheStartedInstallerGetsItsArgumentsIntact) {
    QTemporaryDir out;
    const QString record = out.filePath(QStringLiteral("args.txt"));
    // The script writes each argument in brackets on its own line, which makes spaces and empty
    // arguments visible. It writes to a .part file and then renames it, so once the record exists
    // it is complete.
    served = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + record.toUtf8() + ".part'\nmv '" +
             record.toUtf8() + ".part' '" + record.toUtf8() + "'\n";
    useRealLaunch = true;
    serve(QStringLiteral("setup.sh"));
    AppUpdateInfo i = info(served, QStringLiteral("setup.sh"));
    // Covers the splitting rules at once: two spaces give no empty argument, quotes keep a space,
    // \" gives a literal quote, a doubled backslash before a closing quote gives one, and a lone
    // backslash outside quotes stays as it is.
    i.installerArgs = QStringLiteral(R"(/S  "a b" "say \"hi\"" "C:\dir\\" tail\)");
    EXPECT_EQ(install(i), AppUpdateInstallResult::started);
    // The installer runs as a separate process and started does not mean finished, so the record
    // is awaited for up to ten seconds.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(record); }, 10000));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[/S]\n[a b]\n[say \"hi\"]\n[C:\\dir\\]\n[tail\\]\n"));
}
