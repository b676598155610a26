#include "ui/shell/theme/Typography.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QResource>
#include <algorithm>

namespace vornak {
namespace {

// Sizes are logical pixels. Qt maps points to pixels at 96 logical dots per inch on every
// platform once high-DPI scaling is on, so a point size of px × 0.75 keeps fractional sizes.
constexpr qreal kPointsPerPixel = 72.0 / 96.0;

bool brandFace() { return currentLook().face == VnFace::brand; }

TextStyle kitStyle(const QString& family, qreal size, int weight, qreal lineHeight, bool italic = false) {
    TextStyle s;
    if (!family.isEmpty()) s.family = family;
    s.fallback = kCjkFallback;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = 0;
    s.lineHeight = lineHeight;
    s.italic = italic;
    return s;
}

AppTextTheme buildTextTheme(VnFace face) {
    const QString family = face == VnFace::brand ? kBodyFamily : QString();
    AppTextTheme t;
    t.family = family;
    t.heading1Large = kitStyle(family, 48, 800, 1.0);
    t.heading1 = kitStyle(family, 36, 800, 40.0 / 36.0);
    t.heading2 = kitStyle(family, 30, 600, 1.2);
    t.heading3 = kitStyle(family, 24, 600, 32.0 / 24.0);
    t.heading4 = kitStyle(family, 20, 600, 1.4);
    t.paragraph = kitStyle(family, 16, 400, 1.75);
    t.blockquote = kitStyle(family, 16, 400, 1.5, true);
    t.table = kitStyle(family, 16, 700, 1.5);
    t.list = kitStyle(family, 16, 400, 1.5);
    t.lead = kitStyle(family, 20, 400, 1.4);
    t.large = kitStyle(family, 18, 600, 28.0 / 18.0);
    t.small = kitStyle(family, 14, 500, 1.0);
    t.muted = kitStyle(family, 14, 400, 20.0 / 14.0);
    return t;
}

}  // namespace

QStringList platformFallbackFamilies() {
#ifdef Q_OS_WIN
    return {};
#else
    return {QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")};
#endif
}

QFont TextStyle::toFont(qreal scale) const {
    QFont font;
    QStringList families;
    if (family) families << *family;
    else families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    families << fallback;
    for (const QString& f : platformFallbackFamilies())
        if (!families.contains(f)) families << f;
    font.setFamilies(families);
    font.setPointSizeF(size * scale * kPointsPerPixel);
    font.setWeight(static_cast<QFont::Weight>(weight.value_or(QFont::Normal)));
    font.setItalic(italic);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * scale);
    return font;
}

const AppTextTheme& appTextTheme() {
    // Made once per face and kept (the face is fixed in the product; tests may change the look).
    static const AppTextTheme brand = buildTextTheme(VnFace::brand);
    static const AppTextTheme system = buildTextTheme(VnFace::system);
    return brandFace() ? brand : system;
}

TextStyle buttonLabelStyle() { return appTextTheme().small.withWeight(600); }
TextStyle listRowTitleStyle() { return appTextTheme().muted.withWeight(500); }

TextStyle monoTextStyle() {
    TextStyle s = appTextTheme().muted;
    s.family = kMonoFamily;
    return s;
}

TextStyle textStyleCjk(qreal size, std::optional<QColor> color, std::optional<int> weight,
                       std::optional<qreal> letterSpacing, std::optional<qreal> lineHeight) {
    TextStyle s;
    if (brandFace()) s.family = kBodyFamily;
    s.fallback = kCjkFallback;
    s.size = size;
    s.color = color;
    s.weight = weight;
    s.letterSpacing = letterSpacing.value_or(0);
    s.lineHeight = lineHeight;
    return s;
}

std::optional<QString> headingFontFamily() {
    if (brandFace()) return kHeadingFamily;
    return std::nullopt;
}

QStringList headingFontFallback() { return brandFace() ? QStringList{kBodyFamily} : QStringList{}; }

std::optional<int> headingFontWeight() {
    if (brandFace()) return std::nullopt;
    return 600;
}

qreal headingLetterSpacing() { return brandFace() ? 2.0 : 0.5; }

TextStyle headingTextStyle(qreal size, std::optional<QColor> color, std::optional<qreal> letterSpacing,
                           std::optional<qreal> lineHeight) {
    TextStyle s;
    s.family = headingFontFamily();
    s.fallback = headingFontFallback();
    s.weight = headingFontWeight();
    s.size = size;
    s.color = color;
    s.letterSpacing = letterSpacing.value_or(0);
    s.lineHeight = lineHeight;
    return s;
}

qreal bottomSafeGap(qreal bottomInset) { return std::max<qreal>(bottomInset + 10, 34); }

Qt::LayoutDirection textDirectionFor(const QString& languageCode, const QLocale& device) {
    QLocale::Language language = QLocale::AnyLanguage;
    if (languageCode == QLatin1String("system")) language = device.language();
    else if (languageCode == QLatin1String("fa")) language = QLocale::Persian;
    return language == QLocale::Persian ? Qt::RightToLeft : Qt::LeftToRight;
}

qreal letterSpacingFor(qreal spacing, Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? 0 : spacing;
}

namespace {

// A font of the library's resources, read in place where it is stored uncompressed: loading it by
// name would keep a copy of the whole file for the rest of the run.
int addBuiltInFont(const QString& file) {
    const QResource resource(file);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(file);
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
}

}  // namespace

QStringList loadBrandFonts() {
    static QStringList families = [] {
        QStringList out;
        QStringList files;
        QDirIterator it(QStringLiteral(":/vornak/fonts"), {QStringLiteral("*.ttf")}, QDir::Files);
        while (it.hasNext()) files << it.next();
        std::sort(files.begin(), files.end());
        for (const QString& file : files) {
            const int id = addBuiltInFont(file);
            if (id < 0) continue;
            for (const QString& f : QFontDatabase::applicationFontFamilies(id))
                if (!out.contains(f)) out << f;
        }
        return out;
    }();
    return families;
}

}  // namespace vornak
