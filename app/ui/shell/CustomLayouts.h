#pragma once
// Column layouts of exactly two children whose places follow LayoutRules.h (QML
// `BottomPinnedColumn` and `KnobAnchoredColumn`). Each child gets the column's width and its own
// implicit height; the column's implicit height is the rule's height.
#include "common/LibraryExport.h"
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT TwoChildColumn : public QQuickItem {
    Q_OBJECT

public:
    explicit TwoChildColumn(QQuickItem* parent = nullptr);

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& next, const QRectF& old) override;
    // Places `first` and `second` (their heights given) and gives the column's height.
    virtual qreal place(QQuickItem* first, qreal a, QQuickItem* second, qreal b) = 0;
    // The column's height with a child missing.
    virtual qreal emptyHeight() const = 0;
    void relayout() { polish(); }
    bool setParameter(qreal& field, qreal next);
};

class VORNAK_UI_EXPORT BottomPinnedColumn : public TwoChildColumn {
    Q_OBJECT
    QML_ELEMENT
    // The least height (the viewport's, inside a scroll view).
    Q_PROPERTY(qreal minimumHeight READ minimumHeight WRITE setMinimumHeight NOTIFY minimumHeightChanged)

public:
    using TwoChildColumn::TwoChildColumn;
    qreal minimumHeight() const { return minimumHeight_; }
    void setMinimumHeight(qreal h);

signals:
    void minimumHeightChanged();

protected:
    qreal place(QQuickItem* first, qreal a, QQuickItem* second, qreal b) override;
    qreal emptyHeight() const override { return minimumHeight_; }

private:
    qreal minimumHeight_ = 0;
};

class VORNAK_UI_EXPORT KnobAnchoredColumn : public TwoChildColumn {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY availableHeightChanged)
    // The first child's (the status block's) estimated height, which alone places the second.
    Q_PROPERTY(qreal estimate READ estimate WRITE setEstimate NOTIFY estimateChanged)

public:
    using TwoChildColumn::TwoChildColumn;
    qreal availableHeight() const { return available_; }
    void setAvailableHeight(qreal h);
    qreal estimate() const { return estimate_; }
    void setEstimate(qreal e);

signals:
    void availableHeightChanged();
    void estimateChanged();

protected:
    qreal place(QQuickItem* first, qreal a, QQuickItem* second, qreal b) override;
    qreal emptyHeight() const override { return 0; }

private:
    qreal available_ = 0;
    qreal estimate_ = 0;
};

}  // namespace vornak
