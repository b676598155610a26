#include "ui/shell/TextShadowImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

namespace vornak {

namespace {

// The effect's gain in each pass: its shader divides by its "thickness", 0.98 for a shadow
// without spread.
constexpr float kPassGain = 1.0f / 0.98f;

qreal alignedX(qreal textWidth, qreal itemWidth, int alignment) {
    if (alignment & Qt::AlignRight) return itemWidth - textWidth;
    if (alignment & Qt::AlignHCenter) return (itemWidth - textWidth) / 2;
    return 0;
}

qreal alignedY(qreal textHeight, qreal itemHeight, int alignment) {
    if (alignment & Qt::AlignBottom) return itemHeight - textHeight;
    if (alignment & Qt::AlignVCenter) return (itemHeight - textHeight) / 2;
    return 0;
}

// How far the text item moves its text up or down for a line height other than 1 (whole pixels,
// as it keeps them).
int lineHeightOffset(const TextShadowShape& s) {
    const qreal fontHeight = std::ceil(QFontMetricsF(s.font).height());
    return int(s.fixedLineHeight ? fontHeight - s.lineHeight : (1.0 - s.lineHeight) * fontHeight);
}

// One line of an elided text at the place of the line it replaces.
struct ElidedLine {
    QString text;
    qreal y = 0;
};

// One pass of the blur over `lines` lines of `length` values each: a line starts `lineStride`
// values after the one before it and its values lie `step` apart (a row: 1; a column: the width).
void blurPass(const std::vector<float>& in, std::vector<float>& out, int lines, int length, int lineStride,
              int step, const std::vector<float>& weights, const ShadowKernel& k, bool quantize) {
    const int reach = k.reach;
    // Taps a whole pixel apart (a pixel ratio whose scaled radius is whole) fall on pixels.
    const bool onPixels = std::abs(k.spread - 1.0) < 1e-9;
    std::vector<float> line(std::size_t(length + 2 * reach), 0.0f);
    for (int n = 0; n < lines; ++n) {
        const float* src = in.data() + std::size_t(n) * lineStride;
        float* dst = out.data() + std::size_t(n) * lineStride;
        if (onPixels) {
            for (int i = 0; i < length; ++i) line[std::size_t(i + reach)] = src[std::ptrdiff_t(i) * step];
            for (int i = 0; i < length; ++i) {
                const float* at = line.data() + i;
                float sum = 0;
                for (int r = 0; r <= 2 * reach; ++r) sum += weights[std::size_t(r)] * at[r];
                float v = std::clamp(sum * kPassGain, 0.0f, 1.0f);
                if (quantize) v = std::round(v * 255.0f) / 255.0f;
                dst[std::ptrdiff_t(i) * step] = v;
            }
            continue;
        }
        for (int i = 0; i < length; ++i) {
            float sum = 0;
            for (int r = -reach; r <= reach; ++r) {
                const float at = float(i) + float(r) * float(k.spread);
                const int lo = int(std::floor(at));
                const float t = at - float(lo);
                const float a = lo >= 0 && lo < length ? src[std::ptrdiff_t(lo) * step] : 0.0f;
                const float b = t > 0 && lo + 1 >= 0 && lo + 1 < length ? src[std::ptrdiff_t(lo + 1) * step] : 0.0f;
                sum += weights[std::size_t(r + reach)] * (a + (b - a) * t);
            }
            float v = std::clamp(sum * kPassGain, 0.0f, 1.0f);
            if (quantize) v = std::round(v * 255.0f) / 255.0f;
            dst[std::ptrdiff_t(i) * step] = v;
        }
    }
}

}  // namespace

ShadowKernel shadowKernel(qreal radius, qreal devicePixelRatio) {
    ShadowKernel k;
    const qreal scaled = std::max<qreal>(0, radius) * devicePixelRatio;
    // The effect keeps its sample count and its kernel's reach as whole numbers, cut, not rounded.
    const int samples = int((2 * std::ceil(std::max<qreal>(0, radius)) + 1) * devicePixelRatio);
    k.reach = std::max(0, int(samples / 2.0));
    k.deviation = std::max<qreal>(0.00001, (scaled + 1.0) / 3.3333);
    k.spread = k.reach > 0 ? scaled / k.reach : 1.0;
    return k;
}

QImage paintTextAlpha(const TextShadowShape& s, qreal dpr, int margin) {
    const QSize box(int(std::ceil(s.size.width() * dpr)), int(std::ceil(s.size.height() * dpr)));
    QImage image(box + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (s.text.isEmpty() || box.isEmpty()) return image;

    QString text = s.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption option;
    option.setAlignment(Qt::Alignment(s.horizontalAlignment));
    option.setWrapMode(QTextOption::WrapMode(s.wrapMode));
    option.setUseDesignMetrics(s.designMetrics);
    QTextLayout layout(text, s.font);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal lineWidth = s.size.width() > 0 ? s.size.width() : qreal(FLT_MAX);

    int shown = 0;
    qreal height = 0;
    bool truncated = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (s.maximumLineCount > 0 && shown == s.maximumLineCount) {
            truncated = true;
            break;
        }
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += s.fixedLineHeight ? s.lineHeight : line.height() * s.lineHeight;
        ++shown;
    }
    layout.endLayout();

    // The last shown line ends in an ellipsis when the text goes on beyond it.
    std::optional<ElidedLine> elided;
    if (s.elideRight && shown > 0) {
        const QTextLine last = layout.lineAt(shown - 1);
        if (truncated || last.naturalTextWidth() > lineWidth) {
            const QString rest = text.mid(last.textStart());
            elided = ElidedLine{QFontMetricsF(s.font).elidedText(rest, Qt::ElideRight, lineWidth), last.y()};
            --shown;
        }
    }

    const qreal availableWidth = s.size.width() - s.padding.left() - s.padding.right();
    const qreal availableHeight = s.size.height() - s.padding.top() - s.padding.bottom();
    const qreal dx = alignedX(availableWidth, availableWidth, s.horizontalAlignment) + s.padding.left();
    const qreal dy = alignedY(height + lineHeightOffset(s), availableHeight, s.verticalAlignment) + s.padding.top();

    QPainter painter(&image);
    painter.translate(margin, margin);
    painter.scale(dpr, dpr);
    painter.setClipRect(QRectF(QPointF(0, 0), s.size));
    painter.setPen(s.color);
    for (int i = 0; i < shown; ++i) layout.lineAt(i).draw(&painter, QPointF(dx, dy));
    if (elided) {
        QTextLayout tail(elided->text, s.font);
        tail.setTextOption(option);
        tail.beginLayout();
        QTextLine line = tail.createLine();
        if (line.isValid()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, elided->y));
        }
        tail.endLayout();
        if (line.isValid()) line.draw(&painter, QPointF(dx, dy));
    }
    return image;
}

QImage blurredShadow(const QImage& alpha, const ShadowKernel& k, const QColor& color) {
    const QImage source = alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (w == 0 || h == 0) return out;

    std::vector<float> weights(std::size_t(2 * k.reach + 1));
    float total = 0;
    for (int r = -k.reach; r <= k.reach; ++r) {
        const float g = float(std::exp(-qreal(r) * r / (2 * k.deviation * k.deviation)));
        weights[std::size_t(r + k.reach)] = g;
        total += g;
    }
    for (float& wgt : weights) wgt /= total;

    std::vector<float> a(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) a[std::size_t(y) * w + x] = float(qAlpha(row[x])) / 255.0f;
    }
    std::vector<float> across(a.size());
    blurPass(a, across, h, w, w, 1, weights, k, true);
    // Columns: line n starts at x = n, and a column's values lie a whole row apart.
    std::vector<float> down(a.size());
    blurPass(across, down, w, h, 1, w, weights, k, false);

    const float ca = float(color.alphaF());
    const float cr = float(color.redF()) * ca;
    const float cg = float(color.greenF()) * ca;
    const float cb = float(color.blueF()) * ca;
    auto channel = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float f = down[std::size_t(y) * w + x];
            if (f <= 0) continue;
            row[x] = qRgba(channel(cr * f), channel(cg * f), channel(cb * f), channel(ca * f));
        }
    }
    return out;
}

}  // namespace vornak
