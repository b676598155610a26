// vornak-hero-placeholders: draws the project's own stand-in hero pictures (landscapes of layered
// ridges under a sky) at the pixel widths the screens expect, each in its own palette and layout.
// The product shows them to its users, so nothing is written on them: no file name, no size.
//
//   vornak-hero-placeholders OUT_DIR
//
// Run it again after changing a drawing and commit the pictures in assets/.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Picture {
    const char* file;
    int width;
    int height;
    QColor skyTop, skyBottom, sun, ridgeNear, ridgeFar;
    qreal sunX, sunY;  // 0..1 of the picture
    int ridges;
    bool fog;
    quint32 seed;
};

const Picture kPictures[] = {
    // Home pictures.
    {"kelvo-hero-wide.png", 1804, 1100, QColor("#1B2A4A"), QColor("#E9875A"), QColor("#FFD9A0"), QColor("#120F14"),
     QColor("#5B4A6B"), 0.68, 0.42, 5, false, 11},
    {"horse-rear.jpg", 816, 1020, QColor("#2E4756"), QColor("#C9D7C8"), QColor("#F4F1DE"), QColor("#1F2A22"),
     QColor("#6F8F80"), 0.3, 0.3, 4, false, 23},
    {"kelvo-11.png", 736, 920, QColor("#3B1F4F"), QColor("#F2A65A"), QColor("#FFE8C2"), QColor("#23142B"),
     QColor("#9A5A7C"), 0.5, 0.36, 4, false, 37},
    {"horse-fog.jpg", 673, 840, QColor("#6E7B86"), QColor("#D9DEE2"), QColor("#FFFFFF"), QColor("#39434A"),
     QColor("#A3AEB6"), 0.72, 0.22, 5, true, 41},
    {"buffalo-eye.jpg", 641, 800, QColor("#3A2412"), QColor("#D98E32"), QColor("#FFE3A3"), QColor("#1E120A"),
     QColor("#8A5428"), 0.25, 0.5, 3, false, 53},
    {"kelvo-horns-dark.jpg", 750, 940, QColor("#05070C"), QColor("#27314A"), QColor("#C9D4F2"), QColor("#020304"),
     QColor("#1B2336"), 0.8, 0.18, 4, false, 67},
    // First-run and sign-in pictures.
    {"west-rider-01.jpg", 578, 860, QColor("#7A3E1D"), QColor("#F6C67A"), QColor("#FFF1C9"), QColor("#3A1C0E"),
     QColor("#B8693A"), 0.45, 0.55, 3, false, 71},
    {"west-rider-02.jpg", 540, 800, QColor("#2C3E5C"), QColor("#E0B07C"), QColor("#FCE3B6"), QColor("#1A1C22"),
     QColor("#7C6A78"), 0.6, 0.46, 4, false, 83},
    {"west-hat-01.jpg", 415, 620, QColor("#101820"), QColor("#44536A"), QColor("#E8E2C8"), QColor("#07090C"),
     QColor("#2B3546"), 0.35, 0.2, 3, true, 97},
    {"west-horse.jpg", 365, 540, QColor("#8C5A2B"), QColor("#EBD3A6"), QColor("#FFF6DD"), QColor("#4A2E15"),
     QColor("#B98A56"), 0.7, 0.4, 4, true, 101},
    {"west-hat-02.jpg", 375, 560, QColor("#4B2C5E"), QColor("#E7A3A0"), QColor("#FFE1D6"), QColor("#241530"),
     QColor("#8F5D83"), 0.22, 0.34, 3, false, 113},
    {"west-revolver-02.jpg", 373, 560, QColor("#1D3B36"), QColor("#B7CFA4"), QColor("#F1F7D9"), QColor("#0E1C19"),
     QColor("#4F7A66"), 0.55, 0.28, 5, false, 127},
    // Splash frames: dark, each with its own sun and ridges so the cross-fade shows.
    {"kelvo-06.png", 720, 1280, QColor("#0B1020"), QColor("#3A2A4F"), QColor("#F6B26B"), QColor("#06080F"),
     QColor("#2A2440"), 0.3, 0.3, 4, false, 131},
    {"kelvo-12.png", 720, 1280, QColor("#081A1C"), QColor("#1F4A4A"), QColor("#CFEFD8"), QColor("#040C0D"),
     QColor("#1B3A3A"), 0.7, 0.24, 5, true, 137},
    {"kelvo-09.png", 720, 1280, QColor("#1C0E0A"), QColor("#5A2A1A"), QColor("#FFCF8A"), QColor("#0D0604"),
     QColor("#3E1E14"), 0.5, 0.4, 3, false, 139},
    {"kelvo-04.png", 720, 1280, QColor("#0A0E1E"), QColor("#25355E"), QColor("#E0E6FF"), QColor("#05070F"),
     QColor("#1A2448"), 0.22, 0.2, 4, false, 149},
};

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

QImage draw(const Picture& p) {
    QImage image(p.width, p.height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = p.width;
    const qreal h = p.height;

    QLinearGradient sky(0, 0, 0, h * 0.75);
    sky.setColorAt(0, p.skyTop);
    sky.setColorAt(1, p.skyBottom);
    painter.fillRect(image.rect(), sky);

    const QPointF sunCentre(w * p.sunX, h * p.sunY);
    const qreal sunRadius = std::min(w, h) * 0.11;
    QRadialGradient halo(sunCentre, sunRadius * 4);
    QColor glow = p.sun;
    glow.setAlphaF(0.45);
    halo.setColorAt(0, glow);
    glow.setAlphaF(0);
    halo.setColorAt(1, glow);
    painter.fillRect(image.rect(), halo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.sun);
    painter.drawEllipse(sunCentre, sunRadius, sunRadius);

    QRandomGenerator random(p.seed);
    for (int i = 0; i < p.ridges; ++i) {
        const qreal depth = p.ridges == 1 ? 1.0 : qreal(i) / (p.ridges - 1);
        const qreal base = h * (0.5 + 0.4 * depth);
        const qreal amplitude = h * (0.09 - 0.04 * depth);
        const qreal f1 = 1.5 + random.bounded(3.0), f2 = 4 + random.bounded(6.0), phase = random.bounded(6.28);
        QPainterPath ridge;
        ridge.moveTo(0, h);
        // Every fourth column and the last one, so the ridge reaches the right edge.
        for (int x = 0;; x = std::min(x + 4, p.width)) {
            const qreal t = x / w;
            ridge.lineTo(x, base - amplitude * (std::sin(t * f1 * M_PI + phase) + 0.35 * std::sin(t * f2 * M_PI)));
            if (x == p.width) break;
        }
        ridge.lineTo(w, h);
        ridge.closeSubpath();
        painter.setBrush(mix(p.ridgeFar, p.ridgeNear, depth));
        painter.drawPath(ridge);
        if (p.fog && i + 1 < p.ridges) {
            QLinearGradient fog(0, base - amplitude * 2, 0, base + h * 0.08);
            QColor mist = p.skyBottom;
            mist.setAlphaF(0);
            fog.setColorAt(0, mist);
            mist.setAlphaF(0.55);
            fog.setColorAt(1, mist);
            painter.fillRect(QRectF(0, base - amplitude * 2, w, amplitude * 2 + h * 0.08), fog);
        }
    }

    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornak-hero-placeholders OUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const Picture& p : kPictures) {
        const QString path = out.filePath(QString::fromLatin1(p.file));
        const bool jpeg = path.endsWith(QLatin1String(".jpg"));
        if (!draw(p).save(path, nullptr, jpeg ? 86 : -1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s %dx%d\n", qPrintable(path), p.width, p.height);
    }
    return 0;
}
