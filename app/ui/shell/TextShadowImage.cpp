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

// The blur's taps as weights on whole pixel offsets -reach()..reach(): a tap between two pixels
// reads both, as the effect's linear sampling does, and each carries its share of the weights.
struct PixelKernel {
    std::vector<float> weights;
    int reach() const { return int(weights.size() / 2); }
};

PixelKernel pixelKernel(const ShadowKernel& k) {
    std::vector<double> taps(std::size_t(2 * k.reach + 1));
    double total = 0;
    for (int r = -k.reach; r <= k.reach; ++r) {
        taps[std::size_t(r + k.reach)] = std::exp(-double(r) * r / (2 * k.deviation * k.deviation));
        total += taps[std::size_t(r + k.reach)];
    }
    const int reach = int(std::ceil(k.reach * k.spread)) + 1;
    PixelKernel out;
    out.weights.assign(std::size_t(2 * reach + 1), 0.0f);
    for (int r = -k.reach; r <= k.reach; ++r) {
        const double at = r * k.spread;
        const int lo = int(std::floor(at));
        const double t = at - lo;
        const double w = taps[std::size_t(r + k.reach)] / total;
        out.weights[std::size_t(lo + reach)] += float(w * (1 - t));
        if (t > 0) out.weights[std::size_t(lo + 1 + reach)] += float(w * t);
    }
    return out;
}

// The effect's gain and clamp on a pass's sums; the first pass keeps 8 bits, as its texture does.
void finishPass(float* values, int count, bool quantize) {
    for (int i = 0; i < count; ++i) {
        float v = std::clamp(values[i] * kPassGain, 0.0f, 1.0f);
        if (quantize) v = std::round(v * 255.0f) / 255.0f;
        values[i] = v;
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

    // Only the ink and what its light reaches are worked on: a text's box is mostly empty.
    int inkLeft = w, inkRight = -1, inkTop = h, inkBottom = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x])) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = y;
            }
    }
    if (inkRight < 0) return out;

    const PixelKernel kernel = pixelKernel(k);
    const int reach = kernel.reach();
    const int left = std::max(0, inkLeft - reach);
    const int right = std::min(w - 1, inkRight + reach);
    const int top = std::max(0, inkTop - reach);
    const int bottom = std::min(h - 1, inkBottom + reach);
    const int span = right - left + 1;

    // Across the rows with ink: each row padded with the kernel's reach of nothing on both sides,
    // the sums gathered a whole row at a time.
    const int inkRows = inkBottom - inkTop + 1;
    std::vector<float> across(std::size_t(inkRows) * span, 0.0f);
    std::vector<float> padded(std::size_t(span + 2 * reach), 0.0f);
    for (int y = inkTop; y <= inkBottom; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = left; x <= right; ++x) padded[std::size_t(x - left + reach)] = float(qAlpha(row[x])) / 255.0f;
        float* sums = across.data() + std::size_t(y - inkTop) * span;
        for (int o = -reach; o <= reach; ++o) {
            const float weight = kernel.weights[std::size_t(o + reach)];
            if (weight == 0) continue;
            const float* from = padded.data() + reach + o;
            for (int x = 0; x < span; ++x) sums[x] += weight * from[x];
        }
        finishPass(sums, span, true);
    }

    // Down the columns, a whole row at a time, then tinted.
    const float ca = float(color.alphaF());
    const float tint[4] = {float(color.redF()) * ca, float(color.greenF()) * ca, float(color.blueF()) * ca, ca};
    auto channel = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    std::vector<float> sums(static_cast<std::size_t>(span));
    for (int y = top; y <= bottom; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int o = -reach; o <= reach; ++o) {
            const int from = y + o;
            const float weight = kernel.weights[std::size_t(o + reach)];
            if (from < inkTop || from > inkBottom || weight == 0) continue;
            const float* values = across.data() + std::size_t(from - inkTop) * span;
            for (int x = 0; x < span; ++x) sums[std::size_t(x)] += weight * values[x];
        }
        finishPass(sums.data(), span, false);
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < span; ++x) {
            const float f = sums[std::size_t(x)];
            if (f > 0) row[left + x] = qRgba(channel(tint[0] * f), channel(tint[1] * f), channel(tint[2] * f), channel(tint[3] * f));
        }
    }
    return out;
}

}  // namespace vornak
