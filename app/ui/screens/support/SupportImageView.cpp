/*
 * Loads one image from a file or an attachment and paints it cropped or fitted, zoomed and moved.
 * Each change of source goes through reload(), which makes the running load's watch stale before
 * load() starts anew, so a late answer cannot replace a newer image. Changes of radius, fit, zoom
 * and pan need no load, just a repaint. The free functions at the top hold the geometry that
 * painting and pan limits share.
 */
#include "ui/screens/support/SupportImageView.h"

#include "ui/screens/support/SupportChatServices.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vornak {

QRectF imageRectIn(const QSizeF& box, const QSizeF& image, bool cover, qreal zoom, QPointF pan) {
    // An empty box or image gives an empty rectangle, which also keeps the divisions below away
    // from zero.
    if (box.isEmpty() || image.isEmpty()) return {};
    const qreal sx = box.width() / image.width();
    const qreal sy = box.height() / image.height();
    // A 400x200 image in a 100x100 box has the ratios 0.25 and 0.5. Covering takes 0.5 and draws
    // 200x100 from x = -50; fitting takes 0.25 and draws 100x50 from y = 25.
    const qreal scale = (cover ? std::max(sx, sy) : std::min(sx, sy)) * zoom;
    const QSizeF drawn = image * scale;
    const QPointF centre(box.width() / 2 + pan.x(), box.height() / 2 + pan.y());
    return {centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2, drawn.width(), drawn.height()};
}

// The room on an axis is half of what the fitted, zoomed image has beyond the box. A 400x200 image
// in a 100x100 box at zoom 2 is drawn 200x100, so the room is 50 across and 0 down, and a pan of
// (80, 10) becomes (50, 0).
QPointF clampImagePan(const QSizeF& box, const QSizeF& image, qreal zoom, QPointF pan) {
    const QRectF drawn = imageRectIn(box, image, false, zoom);
    const qreal roomX = std::max<qreal>(0, (drawn.width() - box.width()) / 2);
    const qreal roomY = std::max<qreal>(0, (drawn.height() - box.height()) / 2);
    return {std::clamp(pan.x(), -roomX, roomX), std::clamp(pan.y(), -roomY, roomY)};
}

qreal clampImageZoom(qreal zoom) { return std::clamp(zoom, kImageMinZoom, kImageMaxZoom); }

SupportImageView::SupportImageView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(120, 120);
}

SupportImageView::~SupportImageView() = default;

void SupportImageView::setAttachment(const QVariantMap& attachment) {
    if (attachment == attachment_) return;
    attachment_ = attachment;
    emit sourceChanged();
    reload();
}

void SupportImageView::setFull(bool full) {
    if (full == full_) return;
    full_ = full;
    emit sourceChanged();
    reload();
}

void SupportImageView::setFile(const QString& file) {
    if (file == file_) return;
    file_ = file;
    emit sourceChanged();
    reload();
}

void SupportImageView::setDecodeWidth(int width) {
    if (width == decodeWidth_) return;
    decodeWidth_ = width;
    emit sourceChanged();
    reload();
}

void SupportImageView::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_)) return;
    radius_ = radius;
    emit viewChanged();
    update();
}

void SupportImageView::setFit(bool fit) {
    if (fit == fit_) return;
    fit_ = fit;
    emit viewChanged();
    update();
}

void SupportImageView::setZoom(qreal zoom) {
    const qreal z = clampImageZoom(zoom);
    // The pan grows with the zoom so that the image point at the box's centre stays there: from
    // zoom 2 to 2.5 a pan of 40 becomes 50, before the clamp. zoom_ is at least 1, so the division
    // is sound.
    const QPointF p = clampImagePan(size(), image_.size(), z, pan_ * (z / zoom_));
    if (qFuzzyCompare(z, zoom_) && p == pan_) return;
    zoom_ = z;
    pan_ = p;
    emit viewChanged();
    update();
}

void SupportImageView::panBy(qreal dx, qreal dy) {
    const QPointF p = clampImagePan(size(), image_.size(), zoom_, pan_ + QPointF(dx, dy));
    if (p == pan_) return;
    pan_ = p;
    emit viewChanged();
    update();
}

void SupportImageView::resetView() {
    if (qFuzzyCompare(zoom_, 1) && pan_.isNull()) return;
    zoom_ = 1;
    pan_ = {};
    emit viewChanged();
    update();
}

// True means the key belongs to the view, even when a limit left zoom and pan unchanged.
bool SupportImageView::handleKey(int key) {
    switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoomIn(); return true;
        case Qt::Key_Minus: zoomOut(); return true;
        case Qt::Key_0: resetView(); return true;
        // An arrow shows more of the image on its side: the image moves the other way.
        case Qt::Key_Left: panBy(kImagePanStep, 0); return true;
        case Qt::Key_Right: panBy(-kImagePanStep, 0); return true;
        case Qt::Key_Up: panBy(0, kImagePanStep); return true;
        case Qt::Key_Down: panBy(0, -kImagePanStep); return true;
        default: return false;
    }
}

void SupportImageView::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

SupportAttachment SupportImageView::attachmentValue() const {
    SupportAttachment a;
    a.id = attachment_.value(QStringLiteral("id")).toString();
    a.url = attachment_.value(QStringLiteral("url")).toString();
    const QString thumb = attachment_.value(QStringLiteral("thumbUrl")).toString();
    // An empty address is left unset, because loadSupportImage falls back to the full address only
    // when thumbUrl holds no value.
    if (!thumb.isEmpty()) a.thumbUrl = thumb;
    return a;
}

void SupportImageView::componentComplete() {
    // The base call comes first: until it has run, isComponentComplete() is false and reload()
    // would return without loading.
    QQuickPaintedItem::componentComplete();
    reload();
}

void SupportImageView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A resized box changes the room for panning, so a pan that was allowed before may now be too
    // large.
    const QPointF p = clampImagePan(newGeometry.size(), image_.size(), zoom_, pan_);
    if (p != pan_) {
        pan_ = p;
        emit viewChanged();
    }
}

void SupportImageView::reload() {
    // Properties set while QML is still building the item start no load; componentComplete() then
    // starts a single one with all of them in place.
    if (!isComponentComplete()) return;
    // Must precede load(), which takes its own watch: the other order would make the new load
    // stale too. It also silences a prepareFull() still waiting, as that watches the same guard.
    loads_.invalidate();
    detach(load());
}

QCoro::Task<> SupportImageView::load() {
    const LifetimeGuard::Watch current = loads_.watch();
    // The former image goes at once, so it is not shown while the new source loads.
    image_ = {};
    setStatus(Status::loading);
    update();
    // A file wins over an attachment, and is read without a suspension, so this branch needs no
    // check of the watch.
    if (!file_.isEmpty()) {
        QImageReader reader(file_);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // A 4000x3000 photo at decode width 400 becomes 400x300. The lower bound of 1 keeps a very
        // flat image from rounding to height 0. When the reader cannot tell the size, the width is
        // -1 and the file is read unscaled.
        if (decodeWidth_ > 0 && size.width() > decodeWidth_)
            reader.setScaledSize(QSize(decodeWidth_, std::max(1, size.height() * decodeWidth_ / size.width())));
        image_ = reader.read();
    } else if (!attachment_.isEmpty()) {
        auto loading = loadSupportImage(attachmentValue(), full_, SupportChatServices::current().fetchImage);
        const std::optional<QByteArray> bytes = co_await loading;
        // After the wait the source may have changed or the view may be gone, so no member may be
        // touched before this check.
        if (!current) co_return;
        if (bytes) image_ = QImage::fromData(*bytes);
    }
    // The old pan was limited by another image's size, so each finished load starts from the plain
    // view.
    zoom_ = 1;
    pan_ = {};
    emit viewChanged();
    // A null image covers a failed fetch, bytes that do not decode, an unreadable file and having
    // no source at all.
    setStatus(image_.isNull() ? Status::failed : Status::ready);
    update();
}

void SupportImageView::prepareFull() {
    auto* self = this;
    const LifetimeGuard::Watch alive = loads_.watch();
    // The view and the watch are parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    detach([](SupportImageView* view, LifetimeGuard::Watch watch) -> QCoro::Task<> {
        auto loading = view->loadFull();
        const bool loaded = co_await loading;
        if (watch) emit view->fullPrepared(loaded);
    }(self, alive));
}

QCoro::Task<bool> SupportImageView::loadFull() {
    auto loading = loadSupportImage(attachmentValue(), true, SupportChatServices::current().fetchImage);
    const std::optional<QByteArray> bytes = co_await loading;
    // No member is used after the wait, so the view may be gone by now. Decoding here tells a real
    // image from bytes that merely arrived.
    co_return bytes && !QImage::fromData(*bytes).isNull();
}

void SupportImageView::paint(QPainter* painter) {
    if (image_.isNull()) return;
    const QRectF box(0, 0, width(), height());
    const QRectF target = imageRectIn(box.size(), image_.size(), !fit_, zoom_, pan_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // Fitted, the corners are rounded on the visible part of the image, not on the empty margins
    // beside it; covering, the image overflows and the box itself gets the round corners.
    if (fit_)
        clip.addRoundedRect(target.intersected(box), radius_, radius_);
    else
        clip.addRoundedRect(box, radius_, radius_);
    painter->setClipPath(clip);
    painter->drawImage(target, image_);
}

}  // namespace vornak
