#pragma once
// What the support chat sends and fetches: text messages (a long report goes as several parts),
// one photo with a caption, and attachment images.
#include "common/Async.h"
#include "common/Expected.h"
#include "common/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vornak {

class ApiClient;

// The content type of image bytes: JPEG, PNG, WebP or HEIC by their signatures, JPEG otherwise.
QString sniffImageMimeType(const QByteArray& bytes);
// The "message" of a support error answer as text, else empty (the status plays no part).
QString supportErrorMessage(int status, const std::optional<Json>& body);
// The "error" of a support error answer as text, else "-".
QString supportErrorCode(const std::optional<Json>& body);

struct SupportSendResult {
    bool sent = false;  // every part was taken (a 2xx answer each)
    // The first message the backend gave with a refused part (empty when none did).
    QString errorMessage;
    bool operator==(const SupportSendResult&) const = default;
};
// Posts each text, in order, as one message; a refused part does not stop the later ones.
QCoro::Task<SupportSendResult> sendSupportMessage(QStringList texts, ApiClient* api = nullptr);

struct SupportUploadFailure {
    QString message;  // the backend's, possibly empty
    QString toString() const { return QStringLiteral("SupportUploadFailure(") + message + QLatin1Char(')'); }
    bool operator==(const SupportUploadFailure&) const = default;
};
// Uploads the file's bytes with the caption; the answer object is the message the backend made.
QCoro::Task<Expected<Json, SupportUploadFailure>> uploadSupportPhoto(QString filePath, QString caption,
                                                                     ApiClient* api = nullptr);

// The bytes at an attachment address, fetched without the account's token; none unless a 2xx
// answer had a body.
QCoro::Task<std::optional<QByteArray>> fetchSupportImage(QString address, ApiClient* api = nullptr);

}  // namespace vornak
