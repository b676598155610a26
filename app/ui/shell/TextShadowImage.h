#pragma once
// The soft shadow of a text, drawn on the processor into one picture: the text's alpha, blurred
// by a separable Gaussian, tinted with the shadow's colour. It looks as the graphical effects'
// drop shadow does (the same kernel, the same two passes with their gain), without the offscreen
// passes, textures and shader programs that effect needs for every text it wears.
#include "common/LibraryExport.h"
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

namespace vornak {

// What of a text item decides where its glyphs are: the text laid out as the toolkit's text item
// lays out plain text.
struct TextShadowShape {
    QString text;
    QFont font;
    QColor color = Qt::black;  // its alpha weakens the shadow, as a faint text casts a faint one
    QSizeF size;               // the item's box; glyphs outside it are clipped
    QMarginsF padding;
    int wrapMode = 0;          // QTextOption::WrapMode
    int horizontalAlignment = Qt::AlignLeft;  // the effective one, after mirroring
    int verticalAlignment = Qt::AlignTop;
    qreal lineHeight = 1.0;
    bool fixedLineHeight = false;
    int maximumLineCount = 0;  // 0: no limit
    bool elideRight = false;
    bool designMetrics = true;  // off only for natively rendered text
};

// The blur's kernel in device pixels, as the drop shadow derives it from its radius (logical
// pixels, with samples = 2 × ⌈radius⌉ + 1) on a screen of this pixel ratio.
struct ShadowKernel {
    int reach = 0;          // taps on each side of the centre
    qreal spread = 1.0;     // distance between taps, in pixels
    qreal deviation = 0.0;  // of the Gaussian, in tap numbers
};
VORNAK_UI_EXPORT ShadowKernel shadowKernel(qreal radius, qreal devicePixelRatio);

// The text's alpha at the pixel ratio, in a picture that holds the item's box with `margin`
// device pixels on every side.
VORNAK_UI_EXPORT QImage paintTextAlpha(const TextShadowShape& shape, qreal devicePixelRatio, int margin);

// The shadow of an alpha picture (premultiplied ARGB): both passes, each with the effect's gain
// of 1/0.98 and clamped, the first kept at 8 bits as its offscreen texture would keep it.
VORNAK_UI_EXPORT QImage blurredShadow(const QImage& alpha, const ShadowKernel& kernel, const QColor& color);

}  // namespace vornak
