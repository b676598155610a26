#include "ui/shell/BlurredTextShadow.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <cmath>

namespace vornak {

namespace {

// The text item's properties that move its glyphs or change their alpha.
constexpr const char* kWatched[] = {"text",          "font",          "color",      "width",
                                    "height",        "wrapMode",      "lineHeight", "lineHeightMode",
                                    "effectiveHorizontalAlignment",   "verticalAlignment",
                                    "maximumLineCount", "elide",      "renderType", "leftPadding",
                                    "rightPadding",  "topPadding",    "bottomPadding"};

// The text item's enumeration values (Text.ElideRight, Text.FixedHeight, Text.NativeRendering).
constexpr int kElideRight = 1;
constexpr int kFixedHeight = 1;
constexpr int kNativeRendering = 1;

}  // namespace

BlurredTextShadow::BlurredTextShadow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void BlurredTextShadow::setSource(QQuickItem* source) {
    if (source_ == source) return;
    for (const QMetaObject::Connection& c : std::as_const(watches_)) disconnect(c);
    watches_.clear();
    source_ = source;
    if (source) {
        const QMetaObject* meta = source->metaObject();
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfMethod("redraw()"));
        for (const char* name : kWatched) {
            const QMetaProperty p = meta->property(meta->indexOfProperty(name));
            if (p.isValid() && p.hasNotifySignal()) watches_.append(connect(source, p.notifySignal(), this, slot));
        }
    }
    emit sourceChanged();
    redraw();
}

void BlurredTextShadow::setColor(const QColor& c) {
    if (color_ == c) return;
    color_ = c;
    emit colorChanged();
    redraw();
}

void BlurredTextShadow::setRadius(qreal r) {
    if (qFuzzyCompare(radius_ + 1, r + 1)) return;
    radius_ = r;
    emit radiusChanged();
    redraw();
}

void BlurredTextShadow::setHorizontalOffset(qreal d) {
    if (qFuzzyCompare(dx_ + 1, d + 1)) return;
    dx_ = d;
    emit horizontalOffsetChanged();
    redraw();
}

void BlurredTextShadow::setVerticalOffset(qreal d) {
    if (qFuzzyCompare(dy_ + 1, d + 1)) return;
    dy_ = d;
    emit verticalOffsetChanged();
    redraw();
}

TextShadowShape BlurredTextShadow::shape() const {
    TextShadowShape s;
    if (!source_) return s;
    auto number = [this](const char* name) { return source_->property(name).toReal(); };
    s.text = source_->property("text").toString();
    s.font = source_->property("font").value<QFont>();
    s.color = source_->property("color").value<QColor>();
    s.size = source_->size();
    s.padding = QMarginsF(number("leftPadding"), number("topPadding"), number("rightPadding"), number("bottomPadding"));
    s.wrapMode = source_->property("wrapMode").toInt();
    s.horizontalAlignment = source_->property("effectiveHorizontalAlignment").toInt();
    s.verticalAlignment = source_->property("verticalAlignment").toInt();
    const QVariant lineHeight = source_->property("lineHeight");
    s.lineHeight = lineHeight.isValid() ? lineHeight.toReal() : 1.0;
    s.fixedLineHeight = source_->property("lineHeightMode").toInt() == kFixedHeight;
    const QVariant maxLines = source_->property("maximumLineCount");
    // The text item's "no limit" is the largest integer.
    s.maximumLineCount = maxLines.isValid() && maxLines.toInt() < 1'000'000 ? maxLines.toInt() : 0;
    s.elideRight = source_->property("elide").toInt() == kElideRight;
    s.designMetrics = source_->property("renderType").toInt() != kNativeRendering;
    return s;
}

qreal BlurredTextShadow::pixelRatio() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

void BlurredTextShadow::redraw() {
    // A hidden shadow draws nothing; it draws when it shows again.
    if (isVisible() && window()) polish();
}

void BlurredTextShadow::updatePolish() {
    const qreal dpr = pixelRatio();
    const TextShadowShape s = shape();
    if (s.text.isEmpty() || s.size.isEmpty()) {
        picture_ = QImage();
    } else {
        const ShadowKernel kernel = shadowKernel(radius_, dpr);
        picture_ = blurredShadow(paintTextAlpha(s, dpr, kernel.reach), kernel, color_);
        const qreal margin = kernel.reach / dpr;
        pictureRect_ = QRectF(std::round(dx_) - margin, std::round(dy_) - margin, picture_.width() / dpr,
                              picture_.height() / dpr);
    }
    pictureChanged_ = true;
    update();
}

QSGNode* BlurredTextShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (picture_.isNull() || !window()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setFiltering(QSGTexture::Linear);
        node->setOwnsTexture(true);
        pictureChanged_ = true;
    }
    if (pictureChanged_) {
        node->setTexture(window()->createTextureFromImage(picture_, QQuickWindow::TextureHasAlphaChannel));
        pictureChanged_ = false;
    }
    node->setRect(pictureRect_);
    return node;
}

void BlurredTextShadow::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        redraw();
}

}  // namespace vornak
