#pragma once
// The seasonal thumb of the power knob: a pumpkin on a 512 × 512 design grid whose face is cut
// out of the body, so the glow behind it shows through. Its soft shadow is blurred once per
// size and colour and kept as an image.
#include "common/LibraryExport.h"
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

struct PumpkinPaths {
    QPainterPath body, face, stem, leaf;
};
// The design grid's paths.
const PumpkinPaths& pumpkinPaths();

// The alpha channel of `image` (premultiplied ARGB) blurred with a Gaussian of `sigma`, computed
// as three box blurs; the image's colour is kept.
QImage blurredShadow(const QImage& image, qreal sigma);

class VORNAK_SCREENS_EXPORT PumpkinPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor bodyColor READ bodyColor WRITE setBodyColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY inputsChanged)
    Q_PROPERTY(qreal lightLevel READ lightLevel WRITE setLightLevel NOTIFY inputsChanged)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY inputsChanged)
    Q_PROPERTY(qreal shadowDx READ shadowDx WRITE setShadowDx NOTIFY inputsChanged)
    Q_PROPERTY(qreal shadowDy READ shadowDy WRITE setShadowDy NOTIFY inputsChanged)
    Q_PROPERTY(qreal shadowBlur READ shadowBlur WRITE setShadowBlur NOTIFY inputsChanged)
    // Room around the pumpkin's square for its shadow; the square is the rest, centred.
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY inputsChanged)

public:
    explicit PumpkinPainter(QQuickItem* parent = nullptr);

    QColor bodyColor() const { return body_; }
    void setBodyColor(const QColor& c) { set(body_, c); }
    QColor outlineColor() const { return outline_; }
    void setOutlineColor(const QColor& c) { set(outline_, c); }
    QColor glowColor() const { return glow_; }
    void setGlowColor(const QColor& c) { set(glow_, c); }
    qreal lightLevel() const { return light_; }
    void setLightLevel(qreal v) { set(light_, v); }
    QColor shadowColor() const { return shadow_; }
    void setShadowColor(const QColor& c) { set(shadow_, c); }
    qreal shadowDx() const { return shadowDx_; }
    void setShadowDx(qreal v) { set(shadowDx_, v); }
    qreal shadowDy() const { return shadowDy_; }
    void setShadowDy(qreal v) { set(shadowDy_, v); }
    qreal shadowBlur() const { return shadowBlur_; }
    void setShadowBlur(qreal v) { set(shadowBlur_, v); }
    qreal margin() const { return margin_; }
    void setMargin(qreal v) { set(margin_, v); }

    void paint(QPainter* painter) override;
    // How many times the shadow was blurred (tests: it is blurred once per size and colour).
    int shadowBlurCount() const { return blurCount_; }

signals:
    void inputsChanged();

private:
    template <typename T>
    void set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit inputsChanged();
        update();
    }
    const QImage& shadowImage(qreal side, qreal sigma);

    QColor body_, outline_, glow_, shadow_;
    qreal light_ = 0, shadowDx_ = 0, shadowDy_ = 0, shadowBlur_ = 0, margin_ = 0;

    QImage shadowCache_;
    qreal cachedSide_ = -1, cachedSigma_ = -1;
    QColor cachedColor_;
    qreal cachedPad_ = 0;
    int blurCount_ = 0;
};

}  // namespace vornak
