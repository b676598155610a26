// Every key of both catalogues rendered in Russian and English with sample arguments, compared
// with the reviewed golden file. After a deliberate change of the texts, regenerate the file with
// VORNAK_UPDATE_GOLDEN=1 and review its diff.
#include "I18nTestSupport.h"
#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"

#include <QFile>

namespace vornak::test {
QStringList goldenUiLines(const UiStrings& s);
QStringList goldenAppLines(const AppLocalizations& s);
}  // namespace vornak::test

using namespace vornak;
using vornak::test::LocaleTest;

TEST_F(LocaleTest, GoldenFileRendersEveryKeyInRussianAndEnglish) {
    setMonthNamesDisabledForTesting(false);
    QStringList lines;
    for (VnLang l : {VnLang::ru, VnLang::en}) {
        const auto s = stringsForLocale(l);
        for (const QString& line : test::goldenUiLines(*s)) lines << vnLangCode(l) + QLatin1Char(' ') + line;
    }
    for (AppLocale l : {AppLocale::ru, AppLocale::en}) {
        const AppLocalizations s(l);
        for (const QString& line : test::goldenAppLines(s)) lines << QStringLiteral("app ") + s.localeName() + QLatin1Char(' ') + line;
    }
    const QByteArray actual = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    const QString path = QStringLiteral(VORNAK_TEST_DATA_DIR "/golden.txt");
    if (qEnvironmentVariableIsSet("VORNAK_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual);
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QList<QByteArray> expected = in.readAll().split('\n');
    const QList<QByteArray> got = actual.split('\n');
    for (int i = 0; i < std::min(expected.size(), got.size()); ++i) {
        ASSERT_EQ(got[i].toStdString(), expected[i].toStdString()) << "line " << (i + 1);
    }
    EXPECT_EQ(got.size(), expected.size());

    // Every key appears in both locales.
    const QString all = QString::fromUtf8(actual);
    for (int i = 0; i < i18n::kUiMsgCount; ++i) {
        const QString key = QString::fromLatin1(i18n::kUiMessages[i].key);
        EXPECT_TRUE(all.contains(QStringLiteral("\nru ") + key + QLatin1Char('(')) || all.startsWith(QStringLiteral("ru ") + key + QLatin1Char('('))) << key.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("\nen ") + key + QLatin1Char('('))) << key.toStdString();
    }
    for (int i = 0; i < i18n::kAppMsgCount; ++i) {
        const QString key = QString::fromLatin1(i18n::kAppMessages[i].key);
        EXPECT_TRUE(all.contains(QStringLiteral("\napp ru ") + key + QLatin1Char('('))) << key.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("\napp en ") + key + QLatin1Char('('))) << key.toStdString();
    }
}
