#pragma once
// A linear gradient of any number of colour stops across the item (QML `FadeGradient`), top to
// bottom or left to right, clamped at both ends: the hero fades and the sign-in page's veils.
#include "common/LibraryExport.h"
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT FadeGradient : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY changed)
    Q_PROPERTY(bool horizontal READ horizontal WRITE setHorizontal NOTIFY changed)

public:
    explicit FadeGradient(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}

    QVariantList colors() const { return colors_; }
    void setColors(const QVariantList& colors);
    QVariantList stops() const { return stops_; }
    void setStops(const QVariantList& stops);
    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool on);

    void paint(QPainter* painter) override;

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

signals:
    void changed();

private:
    void fitTexture();

    QVariantList colors_, stops_;
    bool horizontal_ = false;
};

}  // namespace vornak
