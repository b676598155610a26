#include "fake-backend/FakeRelease.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace vornak::fake {

FakeReleaseFile routeRelease(FakeBackend& backend, const QString& installerFile, const QString& tag,
                             const Json& extra) {
    FakeReleaseFile out;
    QFile file(installerFile);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly)) hash.addData(&file);
    out.sha256 = QString::fromLatin1(hash.result().toHex());
    out.size = QFileInfo(installerFile).size();
    const QString name = QFileInfo(installerFile).fileName();
    out.url = backend.origin() + QStringLiteral("/files/") + name;

    Json answer = Json::object();
    answer["tag_name"] = tag.toStdString();
    answer["body"] = "Release notes";
    answer["html_url"] = "https://vornak.example/releases/" + tag.toStdString();
    answer["installer_url"] = out.url.toStdString();
    answer["sha256"] = out.sha256.toStdString();
    answer["size_bytes"] = out.size;
    answer["file_name"] = name.toStdString();
    answer["installer_args"] = "/S";
    for (const auto& [key, value] : extra.items()) answer[key] = value;
    backend.routeApi("GET", QStringLiteral("/app/windows-latest"),
                     [answer](const FakeRequest&) { return FakeResponse::json(200, answer); });
    backend.routeStream("GET", QStringLiteral("/files/") + name, [installerFile](const FakeRequest&) {
        FakeStream s;
        s.bodyFile = installerFile;
        s.pieceBytes = 256 * 1024;
        return s;
    });
    return out;
}

}  // namespace vornak::fake
