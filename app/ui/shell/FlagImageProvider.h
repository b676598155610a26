#pragma once
// Serves the country flags to QML as round images: "image://vnflag/de" renders the flag of DE at
// the requested size, clipped to a circle. An unknown code gives an empty image.
#include <QQuickImageProvider>

namespace vornak {

class FlagImageProvider : public QQuickImageProvider {
public:
    FlagImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace vornak
