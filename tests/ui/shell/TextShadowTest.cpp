// The text shadow drawn on the processor: the blur's kernel and gain as the drop shadow effect has
// them, and glyphs laid out where the text item draws its own.
#include "support/QmlTestWindow.h"
#include "ui/shell/BlurredTextShadow.h"
#include "ui/shell/TextShadowImage.h"
#include "ui/shell/UiEngine.h"

#include <QQmlEngine>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The box of the pixels whose alpha (or, on an opaque picture, whose darkness) passes `floor`.
QRect inkBox(const QImage& image, bool byAlpha, int floor = 40) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int ink = byAlpha ? qAlpha(p) : 255 - qGray(p);
            if (ink >= floor) box |= QRect(x, y, 1, 1);
        }
    return box;
}

}  // namespace

TEST(TextShadowKernel, FollowsTheEffectsSamplesAtEachPixelRatio) {
    struct Case {
        qreal radius, dpr;
        int reach;
        qreal deviation, spread;
    };
    const Case cases[] = {
        {14, 1.0, 14, 15 / 3.3333, 1.0},
        {14, 1.5, 21, 22 / 3.3333, 1.0},
        // 29 × 1.25 samples are cut to 36: the taps stand a little closer than a pixel apart.
        {14, 1.25, 18, 18.5 / 3.3333, 17.5 / 18},
        {14, 2.0, 29, 29 / 3.3333, 28.0 / 29},
        {0, 1.0, 0, 1 / 3.3333, 1.0},
    };
    for (const Case& c : cases) {
        const ShadowKernel k = shadowKernel(c.radius, c.dpr);
        EXPECT_EQ(k.reach, c.reach) << c.radius << " at " << c.dpr;
        EXPECT_NEAR(k.deviation, c.deviation, 1e-9) << c.radius << " at " << c.dpr;
        EXPECT_NEAR(k.spread, c.spread, 1e-9) << c.radius << " at " << c.dpr;
    }
}

TEST(TextShadowBlur, SpreadsOnePixelAsTheTwoGaussianPassesWithTheirGain) {
    const ShadowKernel k = shadowKernel(14, 1.0);
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(20, 20, qRgba(255, 255, 255, 255));
    const QImage shadow = blurredShadow(dot, k, QColor(0, 0, 0, 255));

    auto alpha = [&](int x, int y) { return qAlpha(shadow.pixel(x, y)); };
    double g0 = 0;
    for (int r = -14; r <= 14; ++r) g0 += std::exp(-r * r / (2 * k.deviation * k.deviation));
    // Each pass keeps the weight it spreads and adds its gain; the first pass's 8 bits round.
    EXPECT_NEAR(alpha(20, 20), 255 * (1 / g0) * (1 / g0) / (0.98 * 0.98), 1.5);
    // Along a row the light falls off as the Gaussian of the effect's deviation.
    EXPECT_NEAR(double(alpha(25, 20)) / alpha(20, 20), std::exp(-25 / (2 * k.deviation * k.deviation)), 0.08);
    for (int d : {1, 5, 10, 14}) {
        EXPECT_EQ(alpha(20 - d, 20), alpha(20 + d, 20)) << d;
        EXPECT_EQ(alpha(20, 20 - d), alpha(20, 20 + d)) << d;
        EXPECT_EQ(alpha(20 + d, 20), alpha(20, 20 + d)) << d;
    }
    EXPECT_EQ(alpha(20 + 15, 20), 0) << "nothing beyond the kernel's reach";

    // Taps closer than a pixel apart (a 1.25 pixel ratio) read between pixels, symmetrically,
    // and reach no further than their last tap.
    const ShadowKernel close = shadowKernel(14, 1.25);
    QImage wide(61, 61, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::transparent);
    wide.setPixel(30, 30, qRgba(255, 255, 255, 255));
    const QImage spread = blurredShadow(wide, close, QColor(0, 0, 0, 255));
    const int last = int(std::ceil(close.reach * close.spread));
    for (int d = 1; d <= last + 1; ++d)
        EXPECT_EQ(qAlpha(spread.pixel(30 - d, 30)), qAlpha(spread.pixel(30 + d, 30))) << d;
    EXPECT_GT(qAlpha(spread.pixel(30, 30)), qAlpha(spread.pixel(31, 30)));
    EXPECT_EQ(qAlpha(spread.pixel(30 + last + 2, 30)), 0);
}

TEST(TextShadowBlur, SolidInkCastsTheFullColourAndFadesOutsideIt) {
    const ShadowKernel k = shadowKernel(14, 1.0);
    QImage block(100, 60, QImage::Format_ARGB32_Premultiplied);
    block.fill(Qt::transparent);
    for (int y = 14; y < 46; ++y)
        for (int x = 14; x < 86; ++x) block.setPixel(x, y, qRgba(0, 0, 0, 255));
    const QColor colour = QColor::fromRgba(0x8C000000);
    const QImage shadow = blurredShadow(block, k, colour);
    EXPECT_EQ(shadow.pixel(50, 30), colour.rgba()) << "the gain saturates inside the ink";
    EXPECT_GT(qAlpha(shadow.pixel(50, 10)), 0);
    EXPECT_LT(qAlpha(shadow.pixel(50, 10)), qAlpha(shadow.pixel(50, 14)));
    EXPECT_EQ(shadow.pixel(0, 0), 0u);
    // A half-transparent colour is premultiplied, as the effect draws it.
    const QImage light = blurredShadow(block, k, QColor::fromRgba(0xBFF7F5F1));
    const QRgb inside = light.pixel(50, 30);
    EXPECT_EQ(qAlpha(inside), 0xBF);
    EXPECT_NEAR(qRed(inside), 0xF7 * 0xBF / 255.0, 1);
}

class TextShadowLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void SetUp() override { prepareUiEngine(engine); }

    QQmlEngine engine;
    test::QmlTestWindow page;
};

// The software renderer paints the text item with its own layout: the glyphs the shadow paints
// stand where those do.
TEST_F(TextShadowLayout, PaintsTheGlyphsWhereTheTextItemDrawsThem) {
    struct Case {
        const char* name;
        const char* properties;
    };
    const Case cases[] = {
        {"wrapped and centred", R"(width: 180; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter;
             lineHeight: 1.4; font.pixelSize: 15; text: "Germany · sites and apps open through the tunnel")"},
        {"a heading's tighter lines", R"(width: 300; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter;
             lineHeight: 1.1; font.pixelSize: 32; text: "Connecting to the fastest server")"},
        {"one line, left", R"(font.pixelSize: 13; text: "Protected today: 1 h 30 min")"},
        {"elided to one line", R"(width: 120; maximumLineCount: 1; elide: Text.ElideRight; font.pixelSize: 15;
             font.letterSpacing: 3; text: "VORNAK PRIVATE NETWORK")"},
        {"two lines at most", R"(width: 140; wrapMode: Text.Wrap; maximumLineCount: 2; font.pixelSize: 13;
             text: "What is this check and why does it run before the connection")"},
        {"right to left", R"(width: 200; wrapMode: Text.Wrap; font.pixelSize: 15;
             text: "محافظت شده است و همه سایت‌ها باز هستند")"},
        {"pinned to the bottom", R"(width: 200; height: 90; verticalAlignment: Text.AlignBottom; lineHeight: 1.3;
             font.pixelSize: 15; text: "Bottom line")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.show(engine, QByteArray(R"(
import QtQuick
import Vornak.Ui
Rectangle {
    width: 460; height: 300
    color: "white"
    Text {
        objectName: "text"
        x: 40; y: 30
        color: "black"
        )") + c.properties + R"(
        BlurredTextShadow { objectName: "shadow"; visible: false; source: parent; radius: 14 }
    }
}
)");
        QQuickItem* text = page.item("text");
        auto* shadow = qobject_cast<BlurredTextShadow*>(page.find(QStringLiteral("shadow")));
        ASSERT_TRUE(shadow);
        QTest::qWait(20);
        const QImage drawn = page.window()->grabWindow();
        const QRect drawnInk = inkBox(drawn, false);
        ASSERT_FALSE(drawnInk.isEmpty());

        const int margin = 14;
        const QImage painted = paintTextAlpha(shadow->shape(), 1.0, margin);
        const QRect paintedInk = inkBox(painted, true).translated(int(text->x()) - margin, int(text->y()) - margin);
        EXPECT_NEAR(paintedInk.left(), drawnInk.left(), 2);
        EXPECT_NEAR(paintedInk.right(), drawnInk.right(), 2);
        EXPECT_NEAR(paintedInk.top(), drawnInk.top(), 2);
        EXPECT_NEAR(paintedInk.bottom(), drawnInk.bottom(), 2);
        page.close();
    }
}

TEST_F(TextShadowLayout, LiesAroundTheTextAndDrawsAgainWhenTheTextChanges) {
    page.show(engine, R"(
import QtQuick
import Vornak.Ui
Item {
    width: 460; height: 300
    Text {
        objectName: "text"
        width: 200
        font.pixelSize: 20
        text: "Protected"
        BlurredTextShadow { objectName: "shadow"; source: parent; radius: 14; verticalOffset: 1; color: "#8C000000" }
    }
}
)");
    auto* shadow = qobject_cast<BlurredTextShadow*>(page.find(QStringLiteral("shadow")));
    ASSERT_TRUE(shadow);
    QQuickItem* text = page.item("text");
    QTest::qWait(20);
    ASSERT_FALSE(shadow->picture().isNull());
    EXPECT_EQ(shadow->pictureRect(), QRectF(-14, 1 - 14, 200 + 28, text->height() + 28));
    const QRect before = inkBox(shadow->picture(), true, 1);

    text->setProperty("text", QStringLiteral("Protected, and more"));
    QTest::qWait(20);
    EXPECT_GT(inkBox(shadow->picture(), true, 1).width(), before.width());

    // Hidden, it does not draw; shown again, it draws what the text says by then.
    shadow->setVisible(false);
    text->setProperty("text", QStringLiteral("P"));
    QTest::qWait(20);
    EXPECT_GT(inkBox(shadow->picture(), true, 1).width(), before.width());
    shadow->setVisible(true);
    QTest::qWait(20);
    EXPECT_LT(inkBox(shadow->picture(), true, 1).width(), before.width());

    text->setProperty("text", QString());
    QTest::qWait(20);
    EXPECT_TRUE(shadow->picture().isNull());
}
