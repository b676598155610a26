#pragma once
// One paragraph of two differently styled parts (a bold question and its answer, say) that wraps
// as one text, keeps to at most `maximumLineCount` lines and ends the last with an ellipsis when
// the text goes on (QML `TwoPartText`).
#include "common/LibraryExport.h"
#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vornak {

class VORNAK_SCREENS_EXPORT TwoPartText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString first READ first WRITE setFirst NOTIFY changed)
    Q_PROPERTY(QFont firstFont READ firstFont WRITE setFirstFont NOTIFY changed)
    Q_PROPERTY(QColor firstColor READ firstColor WRITE setFirstColor NOTIFY changed)
    Q_PROPERTY(QString second READ second WRITE setSecond NOTIFY changed)
    Q_PROPERTY(QFont secondFont READ secondFont WRITE setSecondFont NOTIFY changed)
    Q_PROPERTY(QColor secondColor READ secondColor WRITE setSecondColor NOTIFY changed)
    // Each line's height as a multiple of the larger font size.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY changed)
    Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY laidOut)
    Q_PROPERTY(bool truncated READ truncated NOTIFY laidOut)

public:
    explicit TwoPartText(QQuickItem* parent = nullptr);
    ~TwoPartText() override;

    QString first() const { return first_; }
    void setFirst(const QString& v) { set(first_, v); }
    QFont firstFont() const { return firstFont_; }
    void setFirstFont(const QFont& v) { set(firstFont_, v); }
    QColor firstColor() const { return firstColor_; }
    void setFirstColor(const QColor& v) { set(firstColor_, v); }
    QString second() const { return second_; }
    void setSecond(const QString& v) { set(second_, v); }
    QFont secondFont() const { return secondFont_; }
    void setSecondFont(const QFont& v) { set(secondFont_, v); }
    QColor secondColor() const { return secondColor_; }
    void setSecondColor(const QColor& v) { set(secondColor_, v); }
    qreal lineHeight() const { return lineHeight_; }
    void setLineHeight(qreal v) { set(lineHeight_, v); }
    int maximumLineCount() const { return maxLines_; }
    void setMaximumLineCount(int v) { set(maxLines_, v); }
    bool rightToLeft() const { return rtl_; }
    void setRightToLeft(bool v) { set(rtl_, v); }

    int lineCount() const { return lineCount_; }
    bool truncated() const { return truncated_; }
    // The text of each shown line (the last one with its ellipsis when cut).
    QStringList shownLines() const { return shownLines_; }

    void paint(QPainter* painter) override;

signals:
    void changed();
    void laidOut();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    template <typename T>
    void set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
        relayout();
    }
    void relayout();
    std::unique_ptr<QTextLayout> makeLayout(const QString& text, int firstLength) const;

    QString first_, second_;
    QFont firstFont_, secondFont_;
    QColor firstColor_, secondColor_;
    qreal lineHeight_ = 1.0;
    int maxLines_ = 2;
    bool rtl_ = false;

    // What paint() draws: the wrapped lines, and the last line again as its own cut layout.
    std::unique_ptr<QTextLayout> layout_, lastLine_;
    int lineCount_ = 0;
    bool truncated_ = false;
    qreal linePitch_ = 0;
    QStringList shownLines_;
};

}  // namespace vornak
