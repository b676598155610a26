#include "ui/screens/home/FadeGradient.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace vornak {

void FadeGradient::setColors(const QVariantList& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    emit changed();
    update();
}

void FadeGradient::setStops(const QVariantList& stops) {
    if (stops == stops_) return;
    stops_ = stops;
    emit changed();
    update();
}

void FadeGradient::setHorizontal(bool on) {
    if (on == horizontal_) return;
    horizontal_ = on;
    fitTexture();
    emit changed();
    update();
}

void FadeGradient::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) fitTexture();
}

// The colour changes along one axis only, so one line of pixels across the other holds the whole
// picture and the scene graph stretches it: a window-high fade costs a few kilobytes instead of
// its full area twice over (the painted image and its texture).
void FadeGradient::fitTexture() {
    const QSize full(qRound(width()), qRound(height()));
    setTextureSize(full.isEmpty() ? QSize() : horizontal_ ? QSize(full.width(), 1) : QSize(1, full.height()));
}

void FadeGradient::paint(QPainter* painter) {
    const qsizetype n = std::min(colors_.size(), stops_.size());
    if (n == 0) return;
    QLinearGradient gradient(QPointF(0, 0), horizontal_ ? QPointF(width(), 0) : QPointF(0, height()));
    gradient.setSpread(QGradient::PadSpread);
    for (qsizetype i = 0; i < n; ++i)
        gradient.setColorAt(std::clamp(stops_[i].toReal(), 0.0, 1.0), colors_[i].value<QColor>());
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}

}  // namespace vornak
