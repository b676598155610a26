#include "backend/UpdateDownload.h"

#include "backend/ApiEndpoint.h"
#include "backend/ApiEndpointManager.h"
#include "backend/AppBuildConfig.h"
#include "backend/EndpointClients.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace vornak {
namespace {

// One attempt's file: opened on the 200 answer's head, written piece by piece.
struct FileSink {
    QString path;
    std::function<void(qint64, qint64)> progress;
    std::unique_ptr<QFile> file;
    bool accepting = false;
    bool broken = false;
    qint64 received = 0;
    qint64 total = -1;

    void head(const RawHttpAnswer& answer) {
        accepting = answer.status == 200;
        if (!accepting) return;
        const QByteArray coding = answer.header("Content-Encoding").trimmed().toLower();
        const bool chunked = !answer.header("Transfer-Encoding").trimmed().isEmpty();
        bool ok = false;
        const qint64 length = answer.header("Content-Length").trimmed().toLongLong(&ok);
        total = ok && !chunked && (coding.isEmpty() || coding == "identity") ? length : -1;
        received = 0;
        file.reset();
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
        file = std::make_unique<QFile>(path);
        // NewOnly: O_EXCL, so a link that appeared at the path is never followed.
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            broken = true;
            file.reset();
            return;
        }
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    bool write(const char* data, qsizetype size) {
        if (!accepting) return true;  // the body of an answer that is not the file
        if (!file || file->write(data, size) != size) {
            broken = true;
            return false;
        }
        received += size;
        if (progress) progress(received, total);
        return true;
    }

    bool finish() {
        if (!file) return false;
        const bool ok = file->flush() && !broken;
        file->close();
        file.reset();
        return ok;
    }
    void discard() {
        file.reset();
        QFile::remove(path);
    }
};

}  // namespace

bool isUpdateDownloadAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.host().compare(appBuildConfig().apiHostName(), Qt::CaseInsensitive) == 0;
}

QCoro::Task<bool> downloadUpdateFile(QUrl url, QString path, std::function<void(qint64, qint64)> onProgress,
                                     ApiEndpointManager& manager) {
    if (!isUpdateDownloadAddress(url)) co_return false;
    const QList<DownloadRoute> routes =
        updateDownloadRoutes(url.toString(QUrl::FullyEncoded), manager.currentEndpoint());
    for (const DownloadRoute& route : routes) {
        auto sink = std::make_shared<FileSink>();
        sink->path = path;
        sink->progress = onProgress;
        auto body = std::make_shared<HttpBodySink>();
        body->head = [sink](const RawHttpAnswer& answer) { sink->head(answer); };
        body->write = [sink](const char* data, qsizetype size) { return sink->write(data, size); };
        std::shared_ptr<HttpClient> client = createDownloadClient(route.endpoint, manager);
        HttpRequest request;
        request.path = route.url;
        request.bodySink = body;
        auto sending = client->send(std::move(request));
        const HttpOutcome outcome = co_await sending;
        client->close();
        if (outcome && outcome->status == 200 && sink->finish() && QFileInfo(path).isFile()) co_return true;
        // A failed attempt is not logged: the next route may still bring the file.
        sink->discard();
    }
    co_return false;
}

}  // namespace vornak
