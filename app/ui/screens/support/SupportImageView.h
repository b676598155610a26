#pragma once
// One support image on the page: an attachment's thumbnail or full image (from the chat's image
// cache, else fetched) or a local file (the picked photo). It reports whether it is loading, shown
// or failed, and draws the image with rounded corners, either covering its box (cropped) or fitted
// into it; fitted, it zooms and pans for the full image view.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "ui/screens/support/SupportImageCache.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vornak {

inline constexpr qreal kImageMinZoom = 1;
inline constexpr qreal kImageMaxZoom = 5;
inline constexpr qreal kImageZoomStep = 1.25;
// How far one arrow key moves a zoomed image.
inline constexpr qreal kImagePanStep = 48;

// Where the image lands in `box`: covering it (cropped about the centre), or fitted into it,
// magnified by `zoom` about the centre and moved by `pan`.
QRectF imageRectIn(const QSizeF& box, const QSizeF& image, bool cover, qreal zoom = 1, QPointF pan = {});
// The largest move that keeps a zoomed image over the box's centre line on each axis: none on an
// axis where the image does not overfill the box.
QPointF clampImagePan(const QSizeF& box, const QSizeF& image, qreal zoom, QPointF pan);
qreal clampImageZoom(qreal zoom);

class VORNAK_SCREENS_EXPORT SupportImageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The attachment as the chat's rows carry it ("id", "url", "thumbUrl").
    Q_PROPERTY(QVariantMap attachment READ attachment WRITE setAttachment NOTIFY sourceChanged)
    // The full image instead of the thumbnail.
    Q_PROPERTY(bool full READ full WRITE setFull NOTIFY sourceChanged)
    // A local file (or a resource path) in place of an attachment.
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY sourceChanged)
    // A file is decoded at this width (its height in proportion); 0: at its own size.
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY sourceChanged)
    // Neither: still loading.
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY viewChanged)
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY viewChanged)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY viewChanged)
    Q_PROPERTY(QPointF pan READ pan NOTIFY viewChanged)

public:
    enum class Status { loading, ready, failed };

    explicit SupportImageView(QQuickItem* parent = nullptr);
    ~SupportImageView() override;

    QVariantMap attachment() const { return attachment_; }
    void setAttachment(const QVariantMap& attachment);
    bool full() const { return full_; }
    void setFull(bool full);
    QString file() const { return file_; }
    void setFile(const QString& file);
    int decodeWidth() const { return decodeWidth_; }
    void setDecodeWidth(int width);
    Status status() const { return status_; }
    bool ready() const { return status_ == Status::ready; }
    bool failed() const { return status_ == Status::failed; }
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool fit() const { return fit_; }
    void setFit(bool fit);
    qreal zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    QSize imageSize() const { return image_.size(); }

    // The full image view's controls: the wheel and +/− zoom, a drag and the arrows move.
    Q_INVOKABLE void zoomIn() { setZoom(zoom_ * kImageZoomStep); }
    Q_INVOKABLE void zoomOut() { setZoom(zoom_ / kImageZoomStep); }
    Q_INVOKABLE void panBy(qreal dx, qreal dy);
    Q_INVOKABLE void resetView();
    // + (or =) and − zoom, 0 resets, the arrows move the image the way they point; false for
    // other keys.
    Q_INVOKABLE bool handleKey(int key);

    // Loads the full image of `attachment` into the cache, then tells `fullPrepared` whether it is
    // there (the full view opens only then).
    Q_INVOKABLE void prepareFull();
    QCoro::Task<bool> loadFull();

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void statusChanged();
    void viewChanged();
    void fullPrepared(bool loaded);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    SupportAttachment attachmentValue() const;
    void setZoom(qreal zoom);
    void reload();
    QCoro::Task<> load();
    void setStatus(Status status);

    QVariantMap attachment_;
    bool full_ = false;
    QString file_;
    int decodeWidth_ = 0;
    Status status_ = Status::loading;
    qreal radius_ = 0;
    bool fit_ = false;
    qreal zoom_ = 1;
    QPointF pan_;
    QImage image_;
    LifetimeGuard loads_;
};

}  // namespace vornak
