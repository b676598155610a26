#include "ui/shell/FlagImageProvider.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace vornak {

FlagImageProvider::FlagImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage FlagImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const int side = std::max(requestedSize.width(), requestedSize.height()) > 0
                         ? std::max(requestedSize.width(), requestedSize.height())
                         : 64;
    if (size) *size = QSize(side, side);
    const QString file = QStringLiteral(":/vornak/flags/%1.svg").arg(id.trimmed().toLower());
    if (id.size() != 2 || !QFile::exists(file)) return {};
    QSvgRenderer renderer(file);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

}  // namespace vornak
