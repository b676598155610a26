#pragma once
// The soft shadow of a text item, as one picture drawn beneath it (QML `BlurredTextShadow`, a child of
// the text with a negative z). It follows the text's own layout properties and draws again only
// when one of them, the shadow's own or the screen's pixel ratio changes.
#include "common/LibraryExport.h"
#include "ui/shell/TextShadowImage.h"
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT BlurredTextShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The text item whose glyphs cast the shadow.
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal horizontalOffset READ horizontalOffset WRITE setHorizontalOffset NOTIFY horizontalOffsetChanged)
    Q_PROPERTY(qreal verticalOffset READ verticalOffset WRITE setVerticalOffset NOTIFY verticalOffsetChanged)

public:
    explicit BlurredTextShadow(QQuickItem* parent = nullptr);

    QQuickItem* source() const { return source_; }
    void setSource(QQuickItem* source);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    qreal radius() const { return radius_; }
    void setRadius(qreal r);
    qreal horizontalOffset() const { return dx_; }
    void setHorizontalOffset(qreal d);
    qreal verticalOffset() const { return dy_; }
    void setVerticalOffset(qreal d);

    // The source text's layout as the shadow reads it.
    TextShadowShape shape() const;
    // The picture last drawn, in device pixels, and where it lies in this item's coordinates.
    QImage picture() const { return picture_; }
    QRectF pictureRect() const { return pictureRect_; }

    Q_INVOKABLE void redraw();

signals:
    void sourceChanged();
    void colorChanged();
    void radiusChanged();
    void horizontalOffsetChanged();
    void verticalOffsetChanged();

protected:
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    qreal pixelRatio() const;

    QPointer<QQuickItem> source_;
    QList<QMetaObject::Connection> watches_;
    QColor color_ = Qt::black;
    qreal radius_ = 0;
    qreal dx_ = 0;
    qreal dy_ = 0;
    QImage picture_;
    QRectF pictureRect_;
    bool pictureChanged_ = false;
};

}  // namespace vornak
