// The 16 MiB bound of core-library texts, counted in UTF-8 bytes without encoding.
#include "core/bridge/LibXraySizeLimit.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(LibXraySizeLimitTest, CountsUtf8BytesInclusiveOfTheLimit) {
    constexpr qsizetype limit = 16 * 1024 * 1024;
    struct Case {
        const char* name;
        QString text;
        bool exceeds;
    };
    const QString pair = QString::fromUcs4(U"\U0001F600");  // 2 UTF-16 units, 4 bytes
    const Case cases[] = {
        {"ascii at the limit", QString(limit, QLatin1Char('a')), false},
        {"ascii one over", QString(limit + 1, QLatin1Char('a')), true},
        {"two-byte chars at the limit", QString(limit / 2, QChar(0x00E9)), false},
        {"two-byte chars one over", QString(limit / 2 + 1, QChar(0x00E9)), true},
        {"three-byte chars at the limit", QString(limit / 3, QChar(0x20AC)) + QLatin1Char('a'), false},
        {"three-byte chars one over", QString(limit / 3, QChar(0x20AC)) + QStringLiteral("ab"), true},
        {"surrogate pairs at the limit", pair.repeated(limit / 4), false},
        {"surrogate pairs one over", pair.repeated(limit / 4) + QLatin1Char('a'), true},
        {"unpaired surrogates count three", QString(limit / 3, QChar(0xD800)) + QString(limit % 3, QLatin1Char('a')),
         false},
        {"unpaired surrogates one over", QString(limit / 3, QChar(0xDC00)) + QString(limit % 3 + 1, QLatin1Char('a')),
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exceedsLibXrayTextLimit(QStringView(c.text)), c.exceeds) << c.name;
        const QByteArray utf8 = c.text.toUtf8();
        if (c.text.isValidUtf16()) {
            EXPECT_EQ(exceedsLibXrayTextLimit(std::string_view(utf8.constData(), utf8.size())), c.exceeds) << c.name;
        }
    }
}

TEST(LibXraySizeLimitTest, FailsWithAFormatErrorNamingTheDirection) {
    const QString over(16 * 1024 * 1024 + 1, QLatin1Char('x'));
    auto request = checkLibXrayTextSize(QStringView(over), QStringLiteral("request"));
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().kind, LibXrayErrorKind::format);
    EXPECT_EQ(request.error().message, "libXray invoke request exceeds the 16 MiB size limit");
    auto response = checkLibXrayTextSize(QStringView(over), QStringLiteral("response"));
    EXPECT_EQ(response.error().message, "libXray invoke response exceeds the 16 MiB size limit");
    EXPECT_TRUE(checkLibXrayTextSize(QStringView(QStringLiteral("{}")), QStringLiteral("request")));
}
