// Text styles per face, the kit text theme, the brand fonts, safe gaps and text direction.
#include "ui/shell/theme/AppThemes.h"
#include "ui/shell/theme/Typography.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <gtest/gtest.h>

using namespace vornak;

namespace {
struct SystemFace {
    SystemFace() { setLookOverride(VnLook{VnSurface::graphite, VnSurface::porcelain, VnAccentHue::orange, VnFace::system, true}); }
    ~SystemFace() { setLookOverride(std::nullopt); }
};
const QStringList kYaHei = {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")};
}  // namespace

TEST(Typography, FamilyAndFallbackPerFace) {
    const TextStyle body = textStyleCjk(15);
    EXPECT_EQ(body.family, std::optional<QString>(QStringLiteral("Onest")));
    EXPECT_EQ(body.fallback, kYaHei);
    EXPECT_EQ(body.weight, std::nullopt);
    const TextStyle heading = headingTextStyle(28);
    EXPECT_EQ(heading.family, std::optional<QString>(QStringLiteral("Podkova")));
    EXPECT_EQ(heading.fallback, QStringList{QStringLiteral("Onest")});
    EXPECT_EQ(heading.weight, std::nullopt);
    EXPECT_EQ(headingLetterSpacing(), 2.0);
    EXPECT_EQ(appTextTheme().family, QStringLiteral("Onest"));

    SystemFace face;
    const TextStyle systemBody = textStyleCjk(15);
    EXPECT_EQ(systemBody.family, std::nullopt);
    EXPECT_EQ(systemBody.fallback, kYaHei);
    const TextStyle systemHeading = headingTextStyle(28);
    EXPECT_EQ(systemHeading.family, std::nullopt);
    EXPECT_TRUE(systemHeading.fallback.isEmpty());
    EXPECT_EQ(systemHeading.weight, std::optional<int>(600));
    EXPECT_EQ(headingLetterSpacing(), 0.5);
    EXPECT_EQ(appTextTheme().family, QString());
    EXPECT_EQ(appTextTheme().muted.family, std::nullopt);
    EXPECT_EQ(appTextTheme().muted.fallback, kYaHei);
    EXPECT_EQ(appThemeFor(Brightness::dark)->fontFamily, std::nullopt);
}

TEST(Typography, StyleFunctionsKeepTheirArguments) {
    const TextStyle s = textStyleCjk(13, QColor(Qt::red), 600, 0.5, 1.4);
    EXPECT_EQ(s.size, 13);
    EXPECT_EQ(s.color, std::optional<QColor>(QColor(Qt::red)));
    EXPECT_EQ(s.weight, std::optional<int>(600));
    EXPECT_EQ(s.letterSpacing, 0.5);
    EXPECT_EQ(s.lineHeight, std::optional<qreal>(1.4));
    const TextStyle h = headingTextStyle(11, std::nullopt, 2.0);
    EXPECT_EQ(h.size, 11);
    EXPECT_EQ(h.letterSpacing, 2.0);
}

TEST(Typography, KitTextThemeTable) {
    struct Row {
        const char* name;
        TextStyle AppTextTheme::*style;
        qreal size;
        int weight;
        qreal lineHeight;
    };
    const Row rows[] = {
        {"heading1Large", &AppTextTheme::heading1Large, 48, 800, 1.0},
        {"heading1", &AppTextTheme::heading1, 36, 800, 40.0 / 36},
        {"heading2", &AppTextTheme::heading2, 30, 600, 1.2},
        {"heading3", &AppTextTheme::heading3, 24, 600, 32.0 / 24},
        {"heading4", &AppTextTheme::heading4, 20, 600, 1.4},
        {"paragraph", &AppTextTheme::paragraph, 16, 400, 1.75},
        {"blockquote", &AppTextTheme::blockquote, 16, 400, 1.5},
        {"table", &AppTextTheme::table, 16, 700, 1.5},
        {"list", &AppTextTheme::list, 16, 400, 1.5},
        {"lead", &AppTextTheme::lead, 20, 400, 1.4},
        {"large", &AppTextTheme::large, 18, 600, 28.0 / 18},
        {"small", &AppTextTheme::small, 14, 500, 1.0},
        {"muted", &AppTextTheme::muted, 14, 400, 20.0 / 14},
    };
    const AppTextTheme& theme = appTextTheme();
    for (const Row& r : rows) {
        const TextStyle& s = theme.*r.style;
        EXPECT_EQ(s.size, r.size) << r.name;
        EXPECT_EQ(s.weight, std::optional<int>(r.weight)) << r.name;
        ASSERT_TRUE(s.lineHeight) << r.name;
        EXPECT_DOUBLE_EQ(*s.lineHeight, r.lineHeight) << r.name;
        EXPECT_EQ(s.letterSpacing, 0) << r.name;
        EXPECT_EQ(s.fallback, kYaHei) << r.name;
        EXPECT_EQ(s.italic, r.style == &AppTextTheme::blockquote) << r.name;
    }
    EXPECT_EQ(buttonLabelStyle().weight, std::optional<int>(600));
    EXPECT_EQ(buttonLabelStyle().size, 14);
    EXPECT_EQ(listRowTitleStyle().weight, std::optional<int>(500));
    EXPECT_EQ(monoTextStyle().size, 14);
}

TEST(Typography, BrandFontsAreRegisteredAndUsed) {
    const QStringList families = loadBrandFonts();
    EXPECT_TRUE(families.contains(QStringLiteral("Onest"))) << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("Podkova"))) << families.join(", ").toStdString();
    EXPECT_EQ(QFontInfo(textStyleCjk(15).toFont()).family(), QStringLiteral("Onest"));
    EXPECT_EQ(QFontInfo(headingTextStyle(28).toFont()).family(), QStringLiteral("Podkova"));
    const QFont bold = textStyleCjk(15, std::nullopt, 700).toFont();
    EXPECT_EQ(QFontInfo(bold).weight(), 700);

    // Codes in chips line up only in a font that really is monospaced, on every platform.
    const QFontInfo mono(monoTextStyle().toFont());
    EXPECT_EQ(mono.family(), QStringLiteral("Geist Mono"));
    EXPECT_TRUE(mono.fixedPitch());
    EXPECT_TRUE(families.contains(QStringLiteral("Geist Mono")));
    // "Wi‑Fi" is written with a non-breaking hyphen, which must come from the body or heading font
    // itself, in every weight.
    for (const char* family : {"Onest", "Podkova"}) {
        for (int weight : {400, 500, 600, 700, 800}) {
            const QString file = QStringLiteral(":/vornak/fonts/%1-%2.ttf").arg(QLatin1String(family)).arg(weight);
            QFile data(file);
            ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << file.toStdString();
            const QRawFont raw(data.readAll(), 15);
            EXPECT_TRUE(raw.supportsCharacter(QChar(0x2011))) << file.toStdString();
        }
    }
}

TEST(Typography, QtFontCarriesTheFallbackChain) {
    const QFont font = textStyleCjk(14.5, std::nullopt, 600, 0.5).toFont();
    const QStringList families = font.families();
    ASSERT_GE(families.size(), 3);
    EXPECT_EQ(families.mid(0, 3), (QStringList{"Onest", "Microsoft YaHei UI", "Microsoft YaHei"}));
    for (const QString& f : platformFallbackFamilies()) EXPECT_TRUE(families.contains(f)) << f.toStdString();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.5 * 0.75);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(font.letterSpacing(), 0.5);
    EXPECT_DOUBLE_EQ(textStyleCjk(10).toFont(1.5).pointSizeF(), 15 * 0.75);
    // Headings fall back to Onest before the platform's script fonts.
    EXPECT_EQ(headingTextStyle(22).toFont().families().mid(0, 2), (QStringList{"Podkova", "Onest"}));
}

TEST(Typography, BottomSafeGap) {
    const std::pair<qreal, qreal> cases[] = {{0, 34}, {10, 34}, {24, 34}, {25, 35}, {40, 50}};
    for (auto [inset, gap] : cases) EXPECT_EQ(bottomSafeGap(inset), gap) << inset;
}

TEST(Typography, TextDirectionByLanguage) {
    const QLocale persian(QLocale::Persian, QLocale::Iran);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* code;
        QLocale device;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {"fa", english, Qt::RightToLeft},  {"system", persian, Qt::RightToLeft}, {"system", english, Qt::LeftToRight},
        {"zh", persian, Qt::LeftToRight},  {"zh_Hant", persian, Qt::LeftToRight}, {"ru", persian, Qt::LeftToRight},
        {"en", english, Qt::LeftToRight},
    };
    for (const Case& c : cases) EXPECT_EQ(textDirectionFor(QLatin1String(c.code), c.device), c.direction) << c.code;
    EXPECT_EQ(letterSpacingFor(2.0, Qt::LeftToRight), 2.0);
    EXPECT_EQ(letterSpacingFor(2.0, Qt::RightToLeft), 0.0);
}
