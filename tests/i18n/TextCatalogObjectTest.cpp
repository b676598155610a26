/*
 * Checks that the object through which QML reads the texts switches language as a whole: a saved
 * language takes effect on refresh(), and one textsChanged signal covers the switch. Texts are
 * read by property and method name through the meta-object, so a member missing from it fails
 * here.
 */
#include "I18nTestSupport.h"

#include <QSignalSpy>

using namespace vornak;
using vornak::test::LocaleTest;

TEST_F(LocaleTest, QmlObjectChangesEveryTextTogether) {
    // Saved before the object is built, because the first texts are expected without a refresh().
    saveLanguage(QStringLiteral("ru"));
    TextCatalogObject texts;
    QSignalSpy changed(&texts, &TextCatalogObject::textsChanged);
    EXPECT_EQ(texts.property("addButton").toString(), QStringLiteral("Добавить"));
    EXPECT_EQ(texts.property("appQuit").toString(), QStringLiteral("Выход"));
    EXPECT_EQ(texts.property("locale").toString(), QStringLiteral("ru"));

    texts.refresh();  // nothing changed
    EXPECT_EQ(changed.count(), 0);

    saveLanguage(QStringLiteral("fa"));
    texts.refresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(texts.property("rightToLeft").toBool());
    const auto fa = stringsForLocale(VnLang::fa);
    EXPECT_EQ(texts.property("addButton").toString(), fa->addButton());
    EXPECT_EQ(texts.property("appQuit").toString(), QStringLiteral("خروج"));

    QString result;
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "inDays", Q_RETURN_ARG(QString, result), Q_ARG(int, 1)));
    EXPECT_EQ(result, fa->inDays(1));
    // Optional numbers cross the meta-object call as QVariant: an invalid one arrives as
    // std::nullopt, and QVariant(2) as 2.
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "planStatusLine", Q_RETURN_ARG(QString, result),
                                          Q_ARG(QString, QStringLiteral("PRO")), Q_ARG(QVariant, QVariant()),
                                          Q_ARG(bool, false), Q_ARG(QVariant, QVariant(2))));
    EXPECT_EQ(result, fa->planStatusLine(QStringLiteral("PRO"), std::nullopt, false, 2));
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "appShowApp", Q_RETURN_ARG(QString, result),
                                          Q_ARG(QString, QStringLiteral("VORNAK"))));
    EXPECT_EQ(result, QStringLiteral("نمایش \u2068VORNAK\u2069"));
}
