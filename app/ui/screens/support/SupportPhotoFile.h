#pragma once
// The photo the user picked, made ready for the upload: decoded (turned upright by its own
// orientation mark), scaled down to fit 2000 × 2000 and written anew at quality 90, as JPEG, or as
// PNG when it has see-through parts. A file that does not decode as an image gives an error, so
// nothing of it is ever sent.
#include "common/Expected.h"

#include <QImage>
#include <QString>

namespace vornak {

inline constexpr int kSupportPhotoMaxSide = 2000;
inline constexpr int kSupportPhotoQuality = 90;

// The image scaled to fit kSupportPhotoMaxSide on both sides (never enlarged).
QImage fitSupportPhoto(const QImage& image);
// Whether any pixel is less than fully opaque.
bool hasTransparency(const QImage& image);
// Writes the prepared copy of `source` into the folder `outDir` as `baseName` with the extension of
// its kind; answers the copy's path.
Expected<QString> prepareSupportPhoto(const QString& source, const QString& outDir, const QString& baseName);

}  // namespace vornak
