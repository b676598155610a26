#pragma once
// The app release the fake backend offers: "/api/v1/app/windows-latest" names an installer that
// "/files/<name>" serves from a file, piece by piece as the client reads it, with the file's
// SHA-256 and size.
#include "common/Json.h"
#include "fake-backend/FakeBackend.h"

#include <QString>

namespace vornak::fake {

struct FakeReleaseFile {
    QString sha256;  // lower-case hex
    qint64 size = 0;
    QString url;
};

// Routes the release answer and the installer download; `extra` members are added to the answer
// (they replace computed ones of the same name). Gives what the answer names.
FakeReleaseFile routeRelease(FakeBackend& backend, const QString& installerFile, const QString& tag,
                             const Json& extra = Json::object());

}  // namespace vornak::fake
