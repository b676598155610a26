/*
 * Makes an upload copy of a picture file. prepareSupportPhoto decodes the source, has
 * fitSupportPhoto shrink it, and lets hasTransparency examine the shrunken pixels to choose PNG or
 * JPEG. A picture that cannot be read or written ends in an error value carrying Qt's own error
 * text.
 */
#include "ui/screens/support/SupportPhotoFile.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>

namespace vornak {

QImage fitSupportPhoto(const QImage& image) {
    if (image.width() <= kSupportPhotoMaxSide && image.height() <= kSupportPhotoMaxSide) return image;
    // The longer side becomes 2000 and the other follows in proportion: 4000 × 3000 gives 2000 ×
    // 1500.
    return image.scaled(kSupportPhotoMaxSide, kSupportPhotoMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    // An alpha channel alone decides nothing, since a fully opaque picture can carry one, so the
    // pixels themselves are read. The conversion gives every source format the 32-bit layout that
    // the cast to QRgb below relies on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255) return true;
    }
    return false;
}

Expected<QString> prepareSupportPhoto(const QString& source, const QString& outDir, const QString& baseName) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull()) return failure(QStringLiteral("not an image: ") + reader.errorString());
    const QImage fitted = fitSupportPhoto(decoded);
    const bool png = hasTransparency(fitted);
    const QString path = QDir(outDir).filePath(baseName + (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    QImageWriter writer(path, png ? "png" : "jpeg");
    writer.setQuality(kSupportPhotoQuality);
    // A JPEG has no alpha: the opaque image is written without one.
    const bool written = writer.write(png ? fitted : fitted.convertToFormat(QImage::Format_RGB32));
    if (!written) return failure(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + writer.errorString());
    return path;
}

}  // namespace vornak
